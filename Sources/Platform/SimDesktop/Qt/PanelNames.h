#pragma once

#include <QFileInfo>
#include <QString>

namespace Platform::Simulated {

// The rules of the file panels for a name a person gives to a file or a folder. A name is always a
// plain name in the folder shown: it reaches the file system only through calls that take it so
// (`mkdirat` on the folder's descriptor), never through a toolkit path call, which reads a name led
// by ":" as a resource path and so as absolute.
namespace PanelNames {

// A name or path from the file system, or typed, as one line of a panel shows it: plain, bounded, and
// with nothing that turns the line around or breaks it.
QString shown(const QString &text);

// An application bundle's name: it ends in ".app", in any case, as the platform's acceptance takes it.
bool isBundleName(const QString &name);
// A JSON document's name: one ending in ".json", in any case, after a name, as the platform matches a
// content type's extension. The save panel, the listing and the open panel all go by it.
bool isJsonName(const QString &name);
// The name a save panel stores for the name typed: a panel for JSON documents alone adds their
// extension to a name given without it or with another one, as the platform's panel adds it, so
// the file is one the program can open again.
QString storedName(const QString &typed, bool jsonOnly);
// Whether `info` is an application bundle: a folder with such a name, a link taken for what it leads
// to (one to a bundle is chosen as the bundle, never entered). Safe on any thread.
bool isBundle(const QFileInfo &info);

// Whether the folder `hostPath` below `top` is a bundle or lies inside one, each folder on the way
// taken for what it leads to.
bool withinBundle(const QString &hostPath, const QString &top);

// The reason an item that leads out of the root is refused, as a typed path to it is.
QString notFound(const QFileInfo &info);

// Why a file may not be stored under this name, or empty when it may. A name never leaves the folder
// shown (a path is typed in the go-to prompt), and it is one a panel lists again (no hidden name) and
// the file system takes (255 bytes at most).
QString fileNameProblem(const QString &name);

// Why a new folder may not have this name, or empty when it may.
QString folderNameProblem(const QString &name);

// Makes the folder `name` in the folder `hostFolder`; empty on success, else why nothing was made. A
// name that differs from an existing one only in how its accents are composed is taken: the
// platform's file system holds the two as one name.
QString makeFolder(const QString &hostFolder, const QString &name);

} // namespace PanelNames

} // namespace Platform::Simulated
