#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QIODevice;
class QKeyEvent;
class QPainter;
class TDokument;

// What the main window needs of a document window. The document windows
// themselves come from a later subsystem; they derive from this class and
// register a factory, so the main window can make and drive them.
class TCustomFrmDok : public QWidget
{
  Q_OBJECT
public:
  explicit TCustomFrmDok(QWidget *parent = nullptr);

  // The window's document, or none.
  virtual TDokument *Dok() const = 0;

  virtual void UpdateSettings() {}
  virtual void ReMakeReport() {}
  // Shows the built printout again without rebuilding its layout.
  virtual void RefreshReport() {}
  virtual void PrevPage() {}
  virtual void NextPage() {}
  virtual int PagesCount() const { return 1; }
  virtual int PageNumber() const { return 1; }
  // 1 page width, 2 one page, 3 two pages; 0 a zoom.
  virtual int ScaleMode() const { return 0; }
  virtual void SetScaleMode(int) {}
  virtual void SetScale(double) {}
  virtual double Scale() const { return 1.0; }
  // A KSeF document that is a KSeF invoice, and whether it has its number.
  virtual bool IsFakturaKsef() const { return false; }
  virtual bool HasKsefNumber() const { return false; }
  // Writes the document to a ".kw3" file (empty: its own file name).
  virtual void SaveToFile(const QString &FileName) = 0;
  // Prints the document's printout on the program's printer: a page list
  // (empty: all pages) and a number of copies. False when nothing was
  // printed (the user has been told why); raises when the job fails. A window
  // without a printout prints nothing.
  virtual bool PrintReport(const QString & /*Pages*/, int /*Copies*/) { return false; }
  // Draws one prepared page (from 0) on a canvas at a resolution.
  virtual void PrintOnCanvas(QPainter * /*aCanvas*/, int /*PageNumber*/, int /*DPI*/) {}
  // Renders the printed pages into a PDF file; raises on failure.
  virtual void MakePdfDocument(const QString &FileName, int PrintMode) = 0;

signals:
  // The document changed (modified, issued, file name).
  void DokStatusChanged();

protected:
  // While the focus is in the window, a key that the main window carries too
  // (Ctrl+D, Ctrl+W, Ctrl+N, F1) runs the window's own action when that is
  // enabled, else the main window's: both live in one top-level window,
  // where Qt would find the key ambiguous and run neither.
  bool event(QEvent *e) override;

private:
  // Whether both windows carry the key, and the action it runs (none when
  // neither window's action is enabled).
  bool SharedKey(const QKeyEvent &Key, QAction *&Run) const;
};

// Makes document windows: the four ways of CreateFrmDok. Each raises when
// the document cannot be made or read.
class IFrmDokFactory
{
public:
  virtual ~IFrmDokFactory() = default;
  virtual TCustomFrmDok *CreateNew(int DokTyp, int AGrupID) = 0;
  virtual TCustomFrmDok *CreateSimilar(TDokument *ADok, int DokTyp) = 0;
  virtual TCustomFrmDok *CreateFromFile(const QString &FileName) = 0;
  virtual TCustomFrmDok *CreateFromStream(QIODevice &Stream) = 0;
};
// The factory in force; none until the document windows are linked in.
IFrmDokFactory *FrmDokFactory();
void SetFrmDokFactory(IFrmDokFactory *factory);
