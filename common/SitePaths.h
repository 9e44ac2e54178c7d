#pragma once
#include <QString>

namespace vm {

// The site root is the parent of the folder that holds the running program
// (<root>/Bin/VMQueue -> <root>). Names under the root match without regard to case.
QString siteRoot(const QString &exeDir);
QString siteRoot();   // from the running program's folder

// Resolves `relative` (with "/" or "\" separators) under `root`, matching each
// existing component without regard to case; missing components keep the given
// spelling.
QString resolveSitePath(const QString &root, const QString &relative);

// "\conf\VMQueue.conf" of the site that holds `exeDir`.
QString sharedConfigPath(const QString &exeDir);
// A program's own configuration file, "\Conf\<name>.conf".
QString programConfigPath(const QString &exeDir, const QString &name);

} // namespace vm
