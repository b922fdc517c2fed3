/*
 * Supplies the name shown to users and the build's version string, and hands both, with the
 * organization names, to QCoreApplication, from which Qt derives the standard folders.
 */
#include "app/model/QuillonVersion.h"

#include <QCoreApplication>

namespace quillon {

QString applicationName() { return QStringLiteral("Quillon X"); }

QString applicationVersion() { return QStringLiteral(QUILLON_VERSION_STRING); }

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillon"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quillon.app"));
    QCoreApplication::setApplicationName(applicationName());
    QCoreApplication::setApplicationVersion(applicationVersion());
}

} // namespace quillon
