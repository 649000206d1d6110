#pragma once

#include <QString>

// The text of "--ayuda", in Spanish like the window.
QString helpText();
// The text of "--version".
QString versionText();
// The line after a wrong command line, pointing at the help.
QString helpHint();
