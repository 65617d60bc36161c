// The reports' printer and preview.
#include "platform/report/seams.h"
#include "support/program_state_scope.h"

namespace {

// The object matters only for its constructor, which puts this lambda on the list that
// ResetProgramState walks.
const testsupport::TStateReset kReset{VELMORA_STATE_LEVEL, [] {
                                        report::SetPrinterSeam(nullptr);
                                        report::SetPreviewSeam(nullptr);
                                      }};

}  // namespace
