#pragma once

#include <libxml/xmlerror.h>

#include <string>

namespace kwxml {

// The first error (not warning) that libxml2 raises on this thread while the
// object lives; nothing reaches standard error meanwhile. A parser goes on
// after its first fault and keeps only its last: the first one names the
// fault, the later ones are its echoes.
class FirstXmlError
{
public:
  FirstXmlError();
  ~FirstXmlError();
  FirstXmlError(const FirstXmlError &) = delete;
  FirstXmlError &operator=(const FirstXmlError &) = delete;

  bool Seen() const { return FSeen; }
  int Code() const { return FCode; }
  int Line() const { return FLine; } // 0 when libxml2 gave none
  // The message without its line end.
  const std::string &Text() const { return FText; }

private:
  static void Handler(void *self, xmlErrorPtr error);
  bool FSeen = false;
  int FCode = 0, FLine = 0;
  std::string FText;
  xmlStructuredErrorFunc FPrevious;
  void *FPreviousContext;
};

} // namespace kwxml
