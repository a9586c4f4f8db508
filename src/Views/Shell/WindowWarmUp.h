#pragma once

// What the main window's first build or first paint would do on first use and that needs no
// library: loading the text styles' fonts, the locale's number and date pattern data, the style's
// icon theme, and the one-time set-up of the dashboard's cards and charts. Each is kept for the
// thread or the process, so the window then finds it ready. Run on the GUI thread while the
// library opens, when it would otherwise only wait.
namespace WindowWarmUp {

void run();

} // namespace WindowWarmUp
