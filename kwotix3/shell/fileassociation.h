#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A verb of a file type, such as "Open", with an extra argument (usually
// empty).
struct TCommand
{
  QString Command;
  QString Option;
};

// A document file type of the current user with the verbs that start the
// program on a file. Registered as a shared-mime-info type (a package in
// the user's "mime/packages" with a glob for each extension) and a desktop
// entry in the user's "applications" whose actions are the verbs; each verb
// starts the program with the switch "-<verb>:" and the file.
class TFileAssociation
{
public:
  TFileAssociation();
  // From the text form of CSVConfig; items are read from the last to the
  // first, so the first of two equal keys wins.
  static TFileAssociation CreateFrom(const QString &csvValue);

  QString Name;        // the type's identifier
  QString Description; // its readable name
  QStringList Exts;    // without the dot
  // The type belongs to this program: its definition is rebuilt from
  // scratch and carries the description.
  bool OwnAssociation = true;
  int IconIndex = 0;

  // The verbs, sorted by name without regard to case.
  int Count() const { return int(FCommands.size()); }
  const TCommand &Commands(int Idx) const { return FCommands[Idx]; }
  // -1 for an empty name; a verb of the same name (case ignored) is
  // replaced in place, else the verb goes to its sorted place.
  int AddCommand(const QString &Command, const QString &Option);
  int AddFileOpen(const QString &Option = QString());
  int AddFileNew(const QString &Option = QString());
  int AddFilePrint(const QString &Option = QString());
  int AddFilePrintTo(const QString &Option = QString());
  int Index(const QString &Command) const;
  bool Delete(int Idx);
  bool DeleteCommand(const QString &Command);

  // The whole object as one comma text.
  QString CSVConfig() const;

  // Writes the type and the desktop entry. An extension that another type
  // holds is taken without asking when AutoReplace is set, else only when
  // AskOverride agrees. Folders that cannot be made are skipped; a file
  // that cannot be written raises an error.
  void RegisterAssociation(const QString &Topic, bool AutoReplace);
  // Removes what RegisterAssociation wrote; other types are left alone.
  bool UnRegisterAssociation();

  // "Override File type for ext ..." for one extension; Yes gives true.
  // Without it an extension of another type is left to that type.
  std::function<bool(const QString &Caption, const QString &Text)> AskOverride;
  // Where the registration's tool runs and failures are told.
  std::function<void(const QString &Line)> OnLog;
  // The program the verbs start (default: this program) and the name the
  // desktop entry shows.
  QString ProgramPath;
  QString ApplicationName;

  // The MIME type: Name when it is one, else "application/x-" and Name.
  QString MimeType() const;
  // File names of the desktop entry and of the MIME package.
  QString DesktopFileName() const;
  QString MimePackageFileName() const;
  // What the two files hold; the package has globs for the given extensions.
  QString DesktopEntryText() const;
  QString MimePackageText(const QStringList &GlobExts) const;
  // The type that the extension's files resolve to in the MIME database of
  // the user's and the system's data folders (empty when none).
  static QString TypeOfExtension(const QString &Ext);
  static bool TypeExists(const QString &Type);

private:
  void Log(const QString &Line) const;
  bool Refresh(const QString &Tool, const QString &Folder) const;
  QList<TCommand> FCommands;
};

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share) and the
// folders searched after it.
QString XdgDataHome();
QStringList XdgDataDirs();
