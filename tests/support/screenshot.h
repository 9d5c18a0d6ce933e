#pragma once

// Screenshots of windows for a person to look at: saved as PNG files in the
// test artefact folder ($KW_TEST_ARTEFACTS, else build/test-artefacts).

#include "support/testenv.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace kwtest {

inline std::filesystem::path ArtefactDir()
{
  const char *env = std::getenv("KW_TEST_ARTEFACTS");
  std::filesystem::path dir =
      env && *env ? std::filesystem::path(env) : BinaryDir() / "test-artefacts";
  std::filesystem::create_directories(dir);
  return dir;
}

// Grabs the widget and saves it as <name>.png; returns the picture.
inline QImage SaveScreenshot(QWidget *w, const std::string &name)
{
  const QImage img = w->grab().toImage();
  img.save(QString::fromStdString((ArtefactDir() / (name + ".png")).string()));
  return img;
}

} // namespace kwtest
