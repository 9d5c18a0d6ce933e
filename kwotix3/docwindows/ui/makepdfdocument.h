#pragma once

#include <QString>

class TCustomFrmDok;

// The printout of a document window as a PDF of page pictures: every page
// drawn at 400 dpi, JPEG-encoded and placed full-page on an A4 page. The
// document is rendered in APrintMode (the window's own mode and the złoty
// format come back afterwards, however it ends). A window without pages
// gives the writer's "no page" error; every failure is raised.
void MakePdfDocument(TCustomFrmDok &ADocWindow, const QString &AFileName, int APrintMode);
