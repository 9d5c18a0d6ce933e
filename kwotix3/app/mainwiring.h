#pragma once

#include <memory>

class TfrmMain;
class TKsefClient;
class TfrmKsefClient;

// What the program links to a freshly made main window: its windows, the
// hooks of the layers below and the KSeF console. The program and the tests
// that drive the whole window go through the same wiring.
class TMainWiring
{
public:
  explicit TMainWiring(TfrmMain &Main);
  // Takes back the hooks that reach into what it owns.
  ~TMainWiring();
  TMainWiring(const TMainWiring &) = delete;
  TMainWiring &operator=(const TMainWiring &) = delete;

  TKsefClient &Ksef() { return *FKsef; }
  TfrmKsefClient &Console() { return *FConsole; }

private:
  struct TData;
  std::unique_ptr<TData> FData;
  std::unique_ptr<TKsefClient> FKsef;
  TfrmKsefClient *FConsole = nullptr;
};

// Wires the main window; keep the result alive as long as the window.
std::unique_ptr<TMainWiring> WireMainWindow(TfrmMain &Main);

// The windows and dialogs the main window opens by class name; a new one is
// one line here.
void RegisterProgramWindows(TfrmMain &Main);
