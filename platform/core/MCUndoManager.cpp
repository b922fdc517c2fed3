/*
 * Keeps undo and redo as two stacks of groups of inverse closures, with one group being built in
 * between. registerUndo adds to the open group: it opens a group itself when groupsByEvent is on,
 * and that group is closed by a queued call on the next event-loop pass. endUndoGrouping moves a
 * finished, non-empty outermost group onto the undo stack. reverse pops a group and runs it with
 * the mode set and the grouping level forced to 1, so the closures' own registrations collect into
 * the inverse group, which is pushed onto the other stack. Each change that could alter the Edit
 * menu posts a checkpoint on the default notification centre.
 */
#include "platform/core/MCUndoManager.h"

#include "platform/core/MCException.h"
#include "platform/core/MCNotificationCenter.h"

#include <QObject>

#include <algorithm>
#include <stdexcept>

const QString kMCUndoManagerCheckpointNotification = QStringLiteral("NSUndoManagerCheckpointNotification");

// Queued idle calls are tied to m_eventContext, so Qt drops a pending call once this object, and
// the manager with it, is gone.
MCUndoManager::MCUndoManager()
    : m_eventContext(std::make_unique<QObject>())
{
}

MCUndoManager::~MCUndoManager() = default;

void MCUndoManager::registerUndo(const void *target, std::function<void()> handler)
{
    if (!target)
        platform::throwNilArgument("registerUndo");
    if (!handler)
        platform::throwNilArgument("registerUndo");
    if (!isUndoRegistrationEnabled())
        return;
    // During undo or redo, reverse holds the level at 1, so this branch runs only for ordinary
    // changes.
    if (m_groupingLevel == 0) {
        if (!m_groupsByEvent)
            platform::throwLogicError(
                QStringLiteral("*** registerUndo: no undo group is open (groupsByEvent is off; call beginUndoGrouping)"));
        openEventGroup();
    }
    // A new change makes the undone steps unreachable.
    if (m_mode == Mode::Normal)
        m_redoStack.clear();
    const bool first = m_openGroup.actions.empty();
    m_openGroup.actions.push_back(Action{target, std::move(handler)});
    // The first change of a group is what makes it undoable; later ones change nothing the
    // menu shows.
    if (first && m_mode == Mode::Normal)
        postCheckpoint();
}

void MCUndoManager::postCheckpoint()
{
    MCNotificationCenter::defaultCenter().postNotificationName(kMCUndoManagerCheckpointNotification, this);
}

void MCUndoManager::setGroupsByEvent(bool groupsByEvent)
{
    m_groupsByEvent = groupsByEvent;
}

void MCUndoManager::openEventGroup()
{
    beginUndoGrouping();
    m_eventGroupOpen = true;
    closeEventGroupWhenIdle();
}

void MCUndoManager::closeEventGroupWhenIdle()
{
    QMetaObject::invokeMethod(
        m_eventContext.get(),
        [this] {
            if (!m_eventGroupOpen)
                return; // undo, redo or removal closed it already
            // Level 2 or more means an explicit beginUndoGrouping nested in the event group is
            // still open. The close is retried on the next pass instead of ending the wrong group.
            if (m_groupingLevel > 1) {
                closeEventGroupWhenIdle(); // an explicit group inside is still open
                return;
            }
            endUndoGrouping();
        },
        Qt::QueuedConnection);
}

void MCUndoManager::beginUndoGrouping()
{
    // Only the outermost begin starts a fresh group; nested begins add to the same one.
    if (m_groupingLevel == 0)
        m_openGroup = Group{};
    ++m_groupingLevel;
}

void MCUndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0)
        platform::throwLogicError(QStringLiteral("*** endUndoGrouping: called without a matching beginUndoGrouping"));
    // A nested end only lowers the level: 2 becomes 1 and nothing is pushed.
    if (--m_groupingLevel > 0)
        return;
    m_eventGroupOpen = false;
    // The moved-from group is reset so the next registration starts empty.
    Group group = std::move(m_openGroup);
    m_openGroup = Group{};
    // Undo and redo collect their inverse group themselves.
    if (m_mode == Mode::Normal && !group.actions.empty()) {
        push(m_undoStack, std::move(group));
        postCheckpoint();
    }
}

void MCUndoManager::disableUndoRegistration()
{
    ++m_disableCount;
}

void MCUndoManager::enableUndoRegistration()
{
    if (m_disableCount == 0)
        platform::throwLogicError(
            QStringLiteral("*** enableUndoRegistration: called without a matching disableUndoRegistration"));
    --m_disableCount;
}

bool MCUndoManager::canUndo() const
{
    // An open group with actions counts, because undo closes a level-1 group before reversing.
    return !m_undoStack.empty() || (m_mode == Mode::Normal && m_groupingLevel > 0 && !m_openGroup.actions.empty());
}

bool MCUndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void MCUndoManager::undo()
{
    reverse(m_undoStack, m_redoStack, Mode::Undoing);
}

void MCUndoManager::redo()
{
    reverse(m_redoStack, m_undoStack, Mode::Redoing);
}

void MCUndoManager::reverse(std::vector<Group> &from, std::vector<Group> &to, Mode mode)
{
    const char *method = mode == Mode::Undoing ? "undo" : "redo";
    // Stops a handler from calling undo or redo from inside a reversal.
    if (m_mode != Mode::Normal)
        platform::throwLogicError(QStringLiteral("*** %1: called while undoing or redoing").arg(QLatin1String(method)));
    if (m_groupingLevel > 1)
        platform::throwLogicError(
            QStringLiteral("*** %1: called with too many nested undo groups").arg(QLatin1String(method)));
    // Makes the event group's changes the newest step. The queued close later finds
    // m_eventGroupOpen false and returns.
    if (m_groupingLevel == 1)
        endUndoGrouping();
    if (from.empty())
        return;
    // Declared before restore, so it is destroyed after it: observers see Normal mode again, even
    // when a handler throws.
    struct Checkpoint
    {
        MCUndoManager &manager;
        ~Checkpoint() { manager.postCheckpoint(); }
    } checkpoint{*this};

    Group group = std::move(from.back());
    from.pop_back();

    // The closures' own registrations form the inverse group, which keeps the step's name.
    m_mode = mode;
    // With the level at 1, the handlers' registrations go straight into m_openGroup and open no
    // event group.
    m_groupingLevel = 1;
    m_openGroup = Group{{}, group.actionName};
    struct Restore
    {
        MCUndoManager &manager;
        ~Restore()
        {
            manager.m_mode = Mode::Normal;
            manager.m_groupingLevel = 0;
            manager.m_eventGroupOpen = false;
            manager.m_openGroup = Group{};
        }
    } restore{*this};
    // Newest first, so later changes are reversed before the earlier ones they built on.
    for (auto action = group.actions.rbegin(); action != group.actions.rend(); ++action)
        action->handler();
    Group inverse = std::move(m_openGroup);
    // If the handlers registered nothing, the step cannot be reversed back.
    if (!inverse.actions.empty())
        push(to, std::move(inverse));
}

void MCUndoManager::setActionName(const QString &name)
{
    // With no open group and an empty undo stack, nothing is named and no checkpoint is posted.
    if (m_groupingLevel > 0)
        m_openGroup.actionName = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().actionName = name;
    else
        return;
    postCheckpoint();
}

QString MCUndoManager::undoActionName() const
{
    // Matches canUndo: an open group with actions is what undo would reverse first.
    if (m_mode == Mode::Normal && m_groupingLevel > 0 && !m_openGroup.actions.empty())
        return m_openGroup.actionName;
    return m_undoStack.empty() ? QString() : m_undoStack.back().actionName;
}

QString MCUndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back().actionName;
}

void MCUndoManager::setLevelsOfUndo(qint64 levels)
{
    if (levels < 0)
        throw std::invalid_argument(
            QStringLiteral("*** setLevelsOfUndo: levels (%1) cannot be negative").arg(levels).toStdString());
    // A smaller limit takes effect at once on both stacks.
    m_levelsOfUndo = levels;
    trim(m_undoStack);
    trim(m_redoStack);
    postCheckpoint();
}

void MCUndoManager::push(std::vector<Group> &stack, Group group)
{
    stack.push_back(std::move(group));
    trim(stack);
}

void MCUndoManager::trim(std::vector<Group> &stack)
{
    // Keeps the newest m_levelsOfUndo groups: with a limit of 3 and 5 groups, the oldest 2 are
    // erased.
    if (m_levelsOfUndo > 0 && stack.size() > size_t(m_levelsOfUndo))
        stack.erase(stack.begin(), stack.end() - m_levelsOfUndo);
}

void MCUndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    // Only the actions go; the grouping level and the open group's name stay.
    m_openGroup.actions.clear();
    postCheckpoint();
}

void MCUndoManager::removeAllActionsWithTarget(const void *target)
{
    auto dropTarget = [target](Group &group) {
        std::erase_if(group.actions, [target](const Action &action) { return action.target == target; });
    };
    // The sizes are recorded first so the checkpoint can be posted only when a step disappears.
    const size_t undoSteps = m_undoStack.size(), redoSteps = m_redoStack.size();
    const bool openGroupHeldActions = !m_openGroup.actions.empty();
    for (std::vector<Group> *stack : {&m_undoStack, &m_redoStack}) {
        std::for_each(stack->begin(), stack->end(), dropTarget);
        // A group whose actions all acted on the target is dropped.
        std::erase_if(*stack, [](const Group &group) { return group.actions.empty(); });
    }
    dropTarget(m_openGroup);
    // Only a step that went away changes what the menu shows.
    if (m_undoStack.size() != undoSteps || m_redoStack.size() != redoSteps ||
        openGroupHeldActions != !m_openGroup.actions.empty())
        postCheckpoint();
}
