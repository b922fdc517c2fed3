/*
 * Implements the menu helpers: titles that keep "&" visible, integer tags stored as a dynamic
 * property of each QAction, and the Open With menu. buildOpenWithMenuForPaths asks the workspace
 * for the default and other desktop IDs of the paths and resolves each ID through the application
 * registry. It then adds one item per entry through addApplicationItem, which titles the item,
 * stores the desktop ID as its data and connects it to the caller's action.
 */
#include "halvard/ui/MCMenuExtensions.h"

#include "halvard/ui/MCWorkspaceExtensions.h"
#include "platform/desktop/MCWorkspace.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>

#include <algorithm>

namespace {

// setTag stores the tag under this property name and tag() reads it back; an item that never got
// one reads as 0.
const char *const kTagProperty = "MCMenuItemTag";

// An empty name gives a null icon, which the caller skips. An absolute path is loaded as a file,
// and any other name is looked up in the icon theme.
QIcon applicationIcon(const QString &icon)
{
    if (icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(icon))
        return QIcon(icon);
    return QIcon::fromTheme(icon);
}

void addApplicationItem(QMenu *menu, const MCDesktopEntry &application,
                        const std::function<void(const QString &)> &action)
{
    // The desktop ID stands in for a missing name.
    QAction *item = menu->addAction(
        MCMenuExtensions::titleForName(application.name.isEmpty() ? application.desktopID : application.name));
    item->setData(application.desktopID);
    const QIcon icon = applicationIcon(application.icon);
    if (!icon.isNull())
        item->setIcon(QIcon(icon.pixmap(16, 16)));
    if (action) {
        // The ID is copied into the lambda so the slot does not depend on the entry. The item is
        // the connection's context, so the connection goes away with the item.
        const QString id = application.desktopID;
        QObject::connect(item, &QAction::triggered, item, [action, id]() { action(id); });
    }
}

} // namespace

namespace MCMenuExtensions {

QString titleForName(const QString &name)
{
    return QString(name).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void setTag(QAction *item, int tag)
{
    if (item)
        item->setProperty(kTagProperty, tag);
}

int tag(const QAction *item)
{
    return item ? item->property(kTagProperty).toInt() : 0;
}

bool removeItemWithTag(QMenu *menu, int value)
{
    if (!menu)
        return false;
    for (QAction *item : menu->actions()) {
        // Because tag() answers 0 for an untagged item, the property must also be valid, or a
        // search for tag 0 would match the first untagged item.
        if (tag(item) == value && item->property(kTagProperty).isValid()) {
            menu->removeAction(item);
            // The item is deleted only when the menu is its parent; an action owned elsewhere is
            // only taken out.
            if (item->parent() == menu)
                delete item;
            return true;
        }
    }
    return false;
}

void buildOpenWithMenuForPaths(QMenu *menu, const QStringList &paths,
                               const std::function<void(const QString &desktopID)> &action)
{
    buildOpenWithMenuForPaths(MCWorkspace::sharedWorkspace(), menu, paths, action);
}

void buildOpenWithMenuForPaths(MCWorkspace &workspace, QMenu *menu, const QStringList &paths,
                               const std::function<void(const QString &desktopID)> &action)
{
    if (!menu)
        return;
    menu->clear();
    QStringList otherIDs;
    const QString defaultID = MCWorkspaceExtensions::applicationBundleIDForPaths(workspace, paths, &otherIDs);
    const MCApplicationRegistry registry = workspace.applicationRegistry();
    // When the registry does not know defaultID, no default item and no separator are added.
    if (const std::optional<MCDesktopEntry> application = registry.applicationForID(defaultID)) {
        addApplicationItem(menu, *application, action);
        if (!otherIDs.isEmpty())
            menu->addSeparator();
    }
    QList<MCDesktopEntry> others;
    for (const QString &id : std::as_const(otherIDs))
        if (const std::optional<MCDesktopEntry> application = registry.applicationForID(id))
            others << *application;
    // Uppercase sorts before lowercase, so "Zed" comes before "atom". stable_sort keeps the
    // workspace's order among equal names.
    std::stable_sort(others.begin(), others.end(), [](const MCDesktopEntry &a, const MCDesktopEntry &b) {
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    for (const MCDesktopEntry &application : std::as_const(others))
        addApplicationItem(menu, application, action);
    // This is also reached when none of the IDs resolved to a registered application.
    if (menu->actions().isEmpty())
        menu->addAction(QCoreApplication::translate("Halvard", "<NONE>"))->setEnabled(false);
}

} // namespace MCMenuExtensions
