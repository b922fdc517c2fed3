#pragma once

// What the photo list and the main window use of the Convert screen and of the rename and
// edit-metadata dialogs. The screens themselves are made through factories they install when
// they are part of the program; until then the commands that open them are offered disabled
// (rename falls back to confirming the renamer's current settings).
#include "app/model/MCFileContainer.h"
#include "app/model/MCBatchRenameSettings.h"
#include "app/shell/MCDialogController.h"
#include "app/shell/MCPhotoListScreen.h"
#include "app/shell/MCWizardDialog.h"
#include "halvard/ui/MCViewController.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class MCMainWindowController;
class MCMetadataConverter;
class MCUndoManager;
class QAction;

// The Convert screen for some files; the main window pushes it over the photo list.
class MCConvertOptionsViewController : public MCViewController
{
    Q_OBJECT
public:
    using MCViewController::MCViewController;
    // The converter's undo manager, the window's while the screen is shown.
    virtual MCUndoManager *undoManager() = 0;

    // The window's menu commands while the screen is in front (the photo list under it takes
    // none): whether a command's item is enabled (it may check it), and the command itself.
    // None in the base.
    virtual bool validateMenuItem(MCPhotoListCommand command, QAction *item)
    {
        Q_UNUSED(command);
        Q_UNUSED(item);
        return false;
    }
    virtual void performCommand(MCPhotoListCommand command) { Q_UNUSED(command); }

signals:
    // The state the commands depend on changed (the photos to convert, their selection).
    void commandsChanged();

public:

    using Factory = std::function<std::shared_ptr<MCConvertOptionsViewController>(MCMainWindowController *main,
                                                                                  const MCFileList &items)>;
    static void setFactory(Factory factory);
    static bool isAvailable();
    // Null while no Convert screen is installed.
    static std::shared_ptr<MCConvertOptionsViewController> controllerWithMainController(MCMainWindowController *main,
                                                                                        const MCFileList &items);
};

// The rename dialog: edits a rename pattern over a list of files and shows their new names.
// Its sheet answers 1000 for the confirming button.
class MCRenameDialog : public MCWizardDialog
{
    Q_OBJECT
public:
    using MCWizardDialog::MCWizardDialog;
    virtual MCBatchRenameSettings renameSettings() const = 0;
    virtual MCFileList items() const = 0;
    // One new file name per item, at the item's index.
    virtual QStringList convertedNames() const = 0;

    using Factory = std::function<std::unique_ptr<MCRenameDialog>(const MCBatchRenameSettings &settings,
                                                                   const MCFileList &items, const QString &label,
                                                                   const QString &buttonLabel, bool reordering)>;
    static void setFactory(Factory factory);
    static bool isAvailable();
    static std::unique_ptr<MCRenameDialog> dialogWithRenameSettings(const MCBatchRenameSettings &settings,
                                                                    const MCFileList &items, const QString &label,
                                                                    const QString &buttonLabel, bool reordering);
};

// The edit-metadata dialog: a wizard dialog of one page where the metadata stages to write
// into some files are set up. Its sheet answers 1000 on Start; items() are then the photos left
// in its list and converter() the stages to write.
class MCEditMetadataDialog : public MCWizardDialog
{
    Q_OBJECT
public:
    using MCWizardDialog::MCWizardDialog;
    virtual MCFileList items() const = 0;
    virtual std::shared_ptr<MCMetadataConverter> converter() const = 0;

    // A null converter stands for the shared one (MCMetadataConverter::defaultConverter()).
    using Factory = std::function<std::unique_ptr<MCEditMetadataDialog>(
        const MCFileList &items, const std::shared_ptr<MCMetadataConverter> &converter)>;
    static void setFactory(Factory factory);
    static bool isAvailable();
    static std::unique_ptr<MCEditMetadataDialog> dialogWithItems(const MCFileList &items,
                                                                 const std::shared_ptr<MCMetadataConverter> &converter);
};
