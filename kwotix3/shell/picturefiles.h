#pragma once

#include <QString>

// The pictures printouts show (the seller's logo and the page background)
// are kept in the folder "img" of the per-user data folder, so a printout
// does not depend on where the user once found them.

// The file dialog's filter: the picture kinds printouts read.
QString PictureFileFilter();
// The data folder's picture folder, with a closing "/".
QString PictureFolder();
// Copies a picture into PictureFolder() and returns the copy's path: the
// file itself when it lies there already, a copy of the same content when
// one is there, else a free name ("logo(0).png" beside another "logo.png").
// Raises with a Polish message for a file that is no picture or cannot be
// copied; nothing is left half-written.
QString KeepPictureInDataFolder(const QString &FileName);
