/*
 * Runs a dialog of pages in order. loadWindow builds the page area, the bottom strip and the Back,
 * Cancel and OK buttons, and setOutlets connects them to the click handlers. windowDidLoad places
 * the navigation controller in the page area and shows the first page. Each move hides the old
 * page with its strip detached, calls wizardPageWillBeShown, pushes or pops, and then
 * wizardPageWasShown runs prepareToShow, adopts the page's strip and enables Back. A page's
 * position comes from its pointer's place in m_controllers, so the navigation stack and that list
 * must agree.
 */
#include "app/shell/MCWizardDialog.h"

#include "app/uikit/MCButtonCell.h"
#include "halvard/ui/MCNavigationController.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Puts `view` into `container` filling it (the container gets a margin-free layout for it).
void fillContainer(QWidget *container, QWidget *view)
{
    // A page without a strip passes nullptr, and the container is then left empty.
    if (!container || !view)
        return;
    QLayout *layout = container->layout();
    if (!layout) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Setting the geometry first gives the view the container's size before the layout next runs.
    // A strip detached in wizardPageWillBeHidden has already left this layout, because reparenting
    // removes a widget from its old parent's layout.
    view->setParent(container);
    view->setGeometry(container->rect());
    layout->addWidget(view);
    view->show();
}

} // namespace

MCWizardDialog::MCWizardDialog(QObject *parent) : MCDialogController(parent)
{
    // Its OK starts work on the photos themselves (renames them, writes into them): Return in
    // one of the page's text fields finishes that field, never the whole task.
    setReturnEndsTyping(true);
}

MCWizardDialog::~MCWizardDialog()
{
    // The current page's bottom strip belongs to the page, not to the window going away.
    if (MCViewController *page = currentController())
        if (QWidget *bottom = bottomViewForPage(page); bottom && bottom->parentWidget() == m_bottomContainerView)
            bottom->setParent(nullptr);
    // The navigation controller is deleted here instead of being left to QObject's child cleanup,
    // which runs only after this destructor and MCDialogController's.
    delete m_navigationController;
}

MCViewController *MCWizardDialog::currentController() const
{
    return m_navigationController ? m_navigationController->topViewController() : nullptr;
}

QWidget *MCWizardDialog::bottomViewForPage(MCViewController *page)
{
    // A cross-cast, because a page is an MCViewController that may or may not also be an
    // MCWizardViewController.
    const auto *wizardPage = dynamic_cast<const MCWizardViewController *>(page);
    return wizardPage ? wizardPage->bottomView() : nullptr;
}

QDialog *MCWizardDialog::loadWindow()
{
    QWidget *content = nullptr;
    QDialog *dialog = newThemedWindow(&content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(12);
    auto *container = new QWidget(content);
    container->setObjectName(QStringLiteral("containerView"));
    container->setMinimumSize(480, 300);
    layout->addWidget(container, 1);

    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(16, 0, 16, 0);
    auto *bottom = new QWidget(content);
    bottom->setObjectName(QStringLiteral("bottomContainerView"));
    strip->addWidget(bottom, 1);
    auto *back = new MCDarkButtonCell(tr("Back"), content);
    auto *cancel = new MCDarkButtonCell(tr("Cancel"), content);
    auto *ok = new MCBlueButtonCell(tr("OK"), content);
    back->setAccessibleName(tr("Back"));
    cancel->setAccessibleName(tr("Cancel"));
    ok->setAccessibleName(tr("OK"));
    // The casts give the initializer list a single element type.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(back), static_cast<QAbstractButton *>(cancel),
                                    static_cast<QAbstractButton *>(ok)}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->setMinimumWidth(88);
        strip->addWidget(button);
    }
    layout->addLayout(strip);
    setOutlets(container, bottom, ok, cancel, back);
    return dialog;
}

void MCWizardDialog::setOutlets(QWidget *containerView, QWidget *bottomContainerView, QAbstractButton *okButton,
                                QAbstractButton *cancelButton, QAbstractButton *backButton)
{
    m_containerView = containerView;
    m_bottomContainerView = bottomContainerView;
    m_okButton = okButton;
    m_cancelButton = cancelButton;
    m_backButton = backButton;
    if (okButton)
        connect(okButton, &QAbstractButton::clicked, this, [this] { defaultButtonClick(); });
    if (cancelButton)
        connect(cancelButton, &QAbstractButton::clicked, this, [this] { alternateButtonClick(); });
    if (backButton)
        connect(backButton, &QAbstractButton::clicked, this, [this] { backButtonClick(); });
    setDefaultButton(okButton);
}

void MCWizardDialog::windowDidLoad()
{
    MCDialogController::windowDidLoad();
    // The navigation controller is made here rather than in the constructor because its view needs
    // the page area built by loadWindow.
    m_navigationController = new MCNavigationController(this);
    fillContainer(m_containerView, m_navigationController->view());
    // With no pages the stack stays empty. indexOfPage then gives −1, so OK finishes the dialog at
    // once.
    if (m_controllers.isEmpty())
        return;
    const Page &first = m_controllers.first();
    // wizardPageWillBeShown runs before the push and wizardPageWasShown after it. The first page
    // has index 0, so Back starts disabled.
    wizardPageWillBeShown(first.get());
    m_navigationController->pushViewController(first, false);
    wizardPageWasShown(first.get());
}

int MCWizardDialog::indexOfPage(const MCViewController *page) const
{
    // This is a linear search by pointer; a page not in the list gives −1.
    for (qsizetype i = 0; i < m_controllers.size(); ++i)
        if (m_controllers[i].get() == page)
            return int(i);
    return -1;
}

void MCWizardDialog::wizardPageWasShown(MCViewController *page)
{
    if (auto *wizardPage = dynamic_cast<MCWizardViewController *>(page))
        wizardPage->prepareToShow();
    fillContainer(m_bottomContainerView, bottomViewForPage(page));
    if (m_backButton)
        m_backButton->setEnabled(indexOfPage(page) > 0);
}

void MCWizardDialog::wizardPageWillBeHidden(MCViewController *page)
{
    if (QWidget *bottom = bottomViewForPage(page)) {
        // The strip is hidden and then detached, which removes it from the bottom container's
        // layout while it stays alive for the page that owns it.
        bottom->hide();
        bottom->setParent(nullptr);
    }
    if (auto *wizardPage = dynamic_cast<MCWizardViewController *>(page))
        wizardPage->prepareToClose();
}

void MCWizardDialog::defaultButtonClick()
{
    MCViewController *current = currentController();
    // The index is taken before hiding. The current page is hidden even when it is the last one,
    // since the dialog is about to finish then.
    const int index = indexOfPage(current);
    if (current)
        wizardPageWillBeHidden(current);
    // With 3 pages, index 1 pushes page 2. Index 2 falls through to the base class, which finishes
    // the dialog.
    if (index >= 0 && index + 1 < m_controllers.size()) {
        const Page &next = m_controllers[index + 1];
        wizardPageWillBeShown(next.get());
        m_navigationController->pushViewController(next, true);
        wizardPageWasShown(next.get());
        return;
    }
    MCDialogController::defaultButtonClick();
}

void MCWizardDialog::alternateButtonClick()
{
    if (MCViewController *current = currentController())
        wizardPageWillBeHidden(current);
    MCDialogController::alternateButtonClick();
}

void MCWizardDialog::secondAlternateButtonClick()
{
    if (MCViewController *current = currentController())
        wizardPageWillBeHidden(current);
    MCDialogController::otherButtonClick();
}

void MCWizardDialog::backButtonClick()
{
    // On the first page (or a page not among the pages) there is nowhere to go back to: the
    // page stays as it is, bottom strip and all, rather than being told it closes while shown.
    MCViewController *current = currentController();
    const int index = indexOfPage(current);
    if (index <= 0)
        return;
    wizardPageWillBeHidden(current);
    // The previous page is taken from the list, and the pop is expected to uncover that same page
    // on the navigation stack.
    MCViewController *previous = m_controllers[index - 1].get();
    wizardPageWillBeShown(previous);
    m_navigationController->popViewControllerAnimated(true);
    wizardPageWasShown(previous);
}
