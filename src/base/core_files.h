// Core files of this process: it holds tokens and keys in memory, so a crash must not write
// them to disk.
#pragma once

namespace vantor::process {

// Sets the core-file size limit (soft and hard) to 0 for this process and the programs it
// starts. Best effort: a failure leaves the limit as it was.
void disableCoreFiles();

} // namespace vantor::process
