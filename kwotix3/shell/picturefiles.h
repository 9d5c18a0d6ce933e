#pragma once

#include <QString>
#include <QStringList>

class TVariableList;

// The pictures printouts show (the seller's logo and the page background)
// are kept in the folder "pictures" of the per-user data folder, so a
// printout does not depend on where the user once found them. No cleanup
// reaches that folder; the start-up cleanup of "img" removes only the QR
// pictures the program makes there, so the pictures older versions kept in
// "img" are moved here (MovedPicture) before it runs.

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
// Where a picture named by a setting is kept now: a file of the data
// folder's "img" (where older versions kept the chosen pictures) is moved
// into PictureFolder() and its new path returned, and where it went is
// recorded, so a setting naming a file moved already follows it there; any
// other name, or a file that cannot be moved, is returned as it is.
QString MovedPicture(const QString &FileName);
// Points the text settings Keys of List at their moved pictures; true when
// one of them changed (the caller saves the list).
bool MovePicturesNamedBy(TVariableList &List, const QStringList &Keys);
