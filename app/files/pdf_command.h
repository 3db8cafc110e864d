// `kestrel --export-pdf KB OUT.pdf [--subtree ID]`: the PDF export from the
// shell, run before and instead of the editor's window.
#pragma once

namespace kestrel::app::files {

// The program's exit code: 0 written, 1 failed or some page could not be
// read (named on standard error), 2 a bad command line.
int RunPdfExport(int argc, char** argv);

}  // namespace kestrel::app::files
