/*
 * Keeps the stack in m_children as shared pointers, and each pushed child's m_navigationController
 * points back here. Every push or pop first ends any running fade, then edits the stack and sizes
 * the new top's view with prepareView. swapViews then moves views in the container's layout and
 * calls the appearance hooks. An animated swap keeps the animation in m_transition and its pending
 * work in m_transitionCompletion. finishTransition runs that work once, when the fade ends or
 * earlier when another push, pop or caller cuts it short.
 */
#include "halvard/ui/MCNavigationController.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {
constexpr int kTransitionMilliseconds = 200;
}

MCNavigationController::MCNavigationController(QObject *parent) : MCViewController(parent) {}

MCNavigationController::MCNavigationController(const Controller &root, QObject *parent)
    : MCViewController(parent)
{
    pushViewController(root, false);
}

MCNavigationController::~MCNavigationController()
{
    // A fade that is still running is stopped and deleted without its completion, so no did-hooks
    // of that swap are sent during destruction.
    if (m_transition) {
        m_transition->stop();
        delete m_transition;
    }
    // The children's views live in this view; take them out before the children go, so each
    // child deletes its own view and this view does not delete them a second time.
    for (const Controller &child : m_children) {
        // The link is cleared because a child kept alive by another owner must not point at this
        // destroyed container.
        child->m_navigationController = nullptr;
        if (child->isViewLoaded())
            child->view()->setParent(nullptr);
    }
}

QWidget *MCNavigationController::loadView()
{
    // A plain view of no size: the owner places and sizes it.
    auto *view = new QWidget;
    view->setObjectName(nibName());
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return view;
}

MCViewController *MCNavigationController::topViewController() const
{
    return m_children.isEmpty() ? nullptr : m_children.last().get();
}

MCViewController *MCNavigationController::rootViewController() const
{
    return m_children.isEmpty() ? nullptr : m_children.first().get();
}

MCViewController *MCNavigationController::backViewController() const
{
    // For a stack [A, B, C] this is index 1, B.
    return m_children.size() < 2 ? nullptr : m_children[m_children.size() - 2].get();
}

int MCNavigationController::indexOfChildViewController(const MCViewController *controller) const
{
    for (int i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == controller)
            return i;
    return -1;
}

bool MCNavigationController::containsChildViewController(const MCViewController *controller) const
{
    return controller && indexOfChildViewController(controller) >= 0;
}

void MCNavigationController::showViewController(const Controller &controller, bool animated)
{
    // Calling this with the current top pops to the top's own index, which
    // popToViewControllerAtIndex ignores, so nothing happens.
    if (containsChildViewController(controller.get()))
        popToViewController(controller.get(), animated);
    else
        pushViewController(controller, animated);
}

void MCNavigationController::pushViewController(const Controller &controller, bool animated)
{
    // A null controller, the container itself or a controller already on the stack leaves the
    // stack unchanged, and no signal is emitted.
    if (!controller || controller.get() == this || containsChildViewController(controller.get()))
        return;
    // A running fade is completed first, so its old view is gone and its hooks are sent before
    // oldTop is read for this swap.
    finishTransition();
    const Controller oldTop = m_children.isEmpty() ? nullptr : m_children.last();
    m_children.append(controller);
    controller->m_navigationController = this;
    prepareView(controller.get());
    swapViews(oldTop, controller, animated);
    emit topViewControllerDidChange();
}

void MCNavigationController::popViewControllerAnimated(bool animated)
{
    if (m_children.size() >= 2)
        popToViewControllerAtIndex(int(m_children.size()) - 2, animated);
}

void MCNavigationController::popToViewControllerAtIndex(int index, bool animated)
{
    const int count = int(m_children.size());
    // index must name a controller below the top. With three children only 0 and 1 act; the top's
    // own index and out-of-range values return without emitting.
    if (index < 0 || index + 1 >= count)
        return;
    finishTransition();
    // Holding oldTop here keeps the popped top alive through the swap after removeAt drops the
    // stack's reference.
    const Controller oldTop = m_children.last();
    // Controllers are removed from the top downwards, and each loses its link to this container.
    // Only the old top's view is in the layout, so only that view is swapped out.
    for (int i = count - 1; i > index; --i) {
        m_children[i]->m_navigationController = nullptr;
        m_children.removeAt(i);
    }
    const Controller newTop = m_children[index];
    prepareView(newTop.get());
    swapViews(oldTop, newTop, animated);
    emit topViewControllerDidChange();
}

void MCNavigationController::popToViewController(const MCViewController *controller, bool animated)
{
    const int index = indexOfChildViewController(controller);
    if (index >= 0)
        popToViewControllerAtIndex(index, animated);
}

void MCNavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (m_children.size() >= 2)
        popToViewControllerAtIndex(0, animated);
}

void MCNavigationController::prepareView(MCViewController *controller)
{
    QWidget *child = controller->view();
    child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The view gets the container's size before swapViews calls its will-appear hook.
    child->setGeometry(view()->rect());
}

void MCNavigationController::swapViews(const Controller &oldTop, const Controller &newTop, bool animated)
{
    QWidget *container = view();
    // The cast relies on loadView having installed a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(container->layout());
    // Both lambdas hold the controllers by value, so they stay valid when the completion runs
    // after this call has returned.
    auto addNewView = [container, layout, newTop] {
        QWidget *child = newTop->view();
        child->setParent(container);
        layout->addWidget(child);
        child->setGeometry(container->rect());
        child->show();
    };
    auto removeOldView = [layout, oldTop] {
        if (!oldTop)
            return;
        QWidget *child = oldTop->view();
        layout->removeWidget(child);
        child->hide();
        // Taking the view out of the container's widget tree means deleting the container does not
        // delete it.
        child->setParent(nullptr);
    };

    if (!animated) {
        if (oldTop)
            oldTop->viewControllerWillDisappear(false);
        removeOldView();
        if (oldTop)
            oldTop->viewControllerDidDisappear(false);
        newTop->viewControllerWillAppear(false);
        addNewView();
        newTop->viewControllerDidAppear(false);
        return;
    }

    if (oldTop)
        oldTop->viewControllerWillDisappear(true);
    newTop->viewControllerWillAppear(true);
    // The new view fades in over the old one, which leaves when the fade ends.
    addNewView();
    QWidget *incoming = newTop->view();
    auto *effect = new QGraphicsOpacityEffect(incoming);
    // The view starts fully transparent; valueChanged raises its opacity from 0 to 1 over
    // kTransitionMilliseconds.
    effect->setOpacity(0.0);
    incoming->setGraphicsEffect(effect);
    incoming->raise();

    m_transition = new QVariantAnimation(this);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setDuration(kTransitionMilliseconds);
    connect(m_transition, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
    // The QPointer covers an incoming view deleted before the completion runs. Removing the effect
    // ends the opacity painting once the fade is over.
    m_transitionCompletion = [incoming = QPointer<QWidget>(incoming), removeOldView, oldTop, newTop] {
        if (incoming)
            incoming->setGraphicsEffect(nullptr);
        removeOldView();
        if (oldTop)
            oldTop->viewControllerDidDisappear(true);
        newTop->viewControllerDidAppear(true);
    };
    // finished leads to finishTransition. A push or pop that arrives first calls it too, and
    // whichever comes first runs the completion.
    connect(m_transition, &QVariantAnimation::finished, this, &MCNavigationController::finishTransition);
    m_transition->start();
}

void MCNavigationController::finishTransition()
{
    if (!m_transition)
        return;
    // Both members are cleared before the completion runs, so a hook that pushes or pops again
    // sees no transition and starts a new one instead of re-entering this one.
    QVariantAnimation *transition = m_transition;
    m_transition = nullptr;
    // The animation is disconnected before stop() so nothing from it reaches this controller
    // again. deleteLater is used because this can run inside the animation's own finished signal.
    transition->disconnect(this);
    transition->stop();
    transition->deleteLater();
    const std::function<void()> completion = std::move(m_transitionCompletion);
    m_transitionCompletion = nullptr;
    if (completion)
        completion();
}
