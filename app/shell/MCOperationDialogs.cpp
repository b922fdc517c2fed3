/*
 * Keeps one installed factory for each of the three dialog kinds and builds dialogs through it.
 * Each factory is a function-local static, so it is created on first use and no global
 * construction order matters. setFactory replaces it, and isAvailable tests whether it holds a
 * callable. The make functions return null while it is empty, so callers must check the result.
 */
#include "app/shell/MCOperationDialogs.h"

namespace {

MCConvertOptionsViewController::Factory &convertFactory()
{
    // Starts empty, so until setFactory runs, isAvailable answers false and
    // controllerWithMainController answers null.
    static MCConvertOptionsViewController::Factory factory;
    return factory;
}

MCRenameDialog::Factory &renameFactory()
{
    static MCRenameDialog::Factory factory;
    return factory;
}

MCEditMetadataDialog::Factory &editMetadataFactory()
{
    static MCEditMetadataDialog::Factory factory;
    return factory;
}

} // namespace

void MCConvertOptionsViewController::setFactory(Factory factory) { convertFactory() = std::move(factory); }
bool MCConvertOptionsViewController::isAvailable() { return bool(convertFactory()); }

std::shared_ptr<MCConvertOptionsViewController>
MCConvertOptionsViewController::controllerWithMainController(MCMainWindowController *main, const MCFileList &items)
{
    // Testing the std::function first matters because calling an empty one throws
    // std::bad_function_call. Here an empty factory yields nullptr instead.
    return convertFactory() ? convertFactory()(main, items) : nullptr;
}

void MCRenameDialog::setFactory(Factory factory) { renameFactory() = std::move(factory); }
bool MCRenameDialog::isAvailable() { return bool(renameFactory()); }

std::unique_ptr<MCRenameDialog> MCRenameDialog::dialogWithRenameSettings(const MCBatchRenameSettings &settings,
                                                                         const MCFileList &items, const QString &label,
                                                                         const QString &buttonLabel, bool reordering)
{
    // The five arguments are passed through unchanged. Whatever the installed factory returns,
    // null included, reaches the caller.
    return renameFactory() ? renameFactory()(settings, items, label, buttonLabel, reordering) : nullptr;
}

void MCEditMetadataDialog::setFactory(Factory factory) { editMetadataFactory() = std::move(factory); }
bool MCEditMetadataDialog::isAvailable() { return bool(editMetadataFactory()); }

std::unique_ptr<MCEditMetadataDialog>
MCEditMetadataDialog::dialogWithItems(const MCFileList &items, const std::shared_ptr<MCMetadataConverter> &converter)
{
    return editMetadataFactory() ? editMetadataFactory()(items, converter) : nullptr;
}
