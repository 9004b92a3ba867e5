// The rclone side of the datastore: the remote "vantor:" defined purely by environment
// variables, and the command line of a sync through it.
#pragma once

#include "apitypes/datastore.h"
#include "base/child_process.h"

#include <string>
#include <vector>

namespace vantor::cli {

// RCLONE_CONFIG_VANTOR_{TYPE, PROVIDER, ACCESS_KEY_ID, SECRET_ACCESS_KEY, ENDPOINT, REGION,
// FORCE_PATH_STYLE}, in this order.
process::EnvironmentAdditions rcloneRemoteVariables(const apitypes::DatastoreInfo &datastore);

// RCLONE_CA_CERT naming the certificate authority this process trusts, when one was named (flag,
// context or SSL_CERT_FILE), so that both sync engines trust the same servers; none else.
process::EnvironmentAdditions rcloneTrustVariables();

// "sync" (with deletes) or "copy", the local directory as given, "vantor:<bucket>[/<prefix>]",
// "--s3-no-check-bucket", "--progress".
std::vector<std::string> rcloneSyncArguments(bool deleteMissing, const std::string &localDir,
                                             const std::string &bucket, const std::string &prefix);

} // namespace vantor::cli
