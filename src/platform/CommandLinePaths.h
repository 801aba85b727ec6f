#pragma once
#include <QStringList>

// The process's arguments as the launch reads them. A path given on the command line is bytes,
// and a file's name need not be UTF-8 (one written under another locale, or by a camera's card):
// the toolkit's own reading turns such bytes into replacement characters, and the file can no
// longer be opened by that name. Here such an argument, when it names something on disk, is given
// as a link of this user's own (in the runtime folder, with a name the toolkit can carry) to the
// file exactly as it was named; a running copy handed the arguments opens it the same way.
namespace CommandLinePaths {
// Keeps the arguments as given; before the toolkit's application object is made, which takes its
// own options out of argv.
void keep(int argc, char **argv);
// The arguments kept, decoded from the local 8-bit encoding, those that are not valid UTF-8 and
// name a file replaced by such links; the toolkit's arguments when none were kept.
QStringList arguments();
// Decodes one argument that way (tests).
QString decode(const QByteArray &argument);
} // namespace CommandLinePaths
