/*
 * Describes the datastore to rclone without a configuration file: rclone reads
 * RCLONE_CONFIG_<NAME>_<OPTION> variables as a remote's settings.
 */
#include "cli/data/rclone.h"

#include "http/trust.h"

namespace vantor::cli {

// VANTOR in these names must match the "vantor:" remote in rcloneSyncArguments; renaming one alone
// breaks the lookup.
process::EnvironmentAdditions rcloneRemoteVariables(const apitypes::DatastoreInfo &datastore) {
  return {
      {"RCLONE_CONFIG_VANTOR_TYPE", "s3"},
      {"RCLONE_CONFIG_VANTOR_PROVIDER", "Ceph"},
      {"RCLONE_CONFIG_VANTOR_ACCESS_KEY_ID", datastore.accessKey},
      {"RCLONE_CONFIG_VANTOR_SECRET_ACCESS_KEY", datastore.secretKey},
      {"RCLONE_CONFIG_VANTOR_ENDPOINT", datastore.endpoint},
      {"RCLONE_CONFIG_VANTOR_REGION", datastore.region},
      {"RCLONE_CONFIG_VANTOR_FORCE_PATH_STYLE", "true"},
  };
}

process::EnvironmentAdditions rcloneTrustVariables() {
  const std::string file = http::trustedAuthorities().file;
  if (file.empty()) return {};
  return {{"RCLONE_CA_CERT", file}};
}

std::vector<std::string> rcloneSyncArguments(bool deleteMissing, const std::string &localDir,
                                             const std::string &bucket, const std::string &prefix) {
  std::string destination = "vantor:" + bucket;
  if (!prefix.empty()) destination += "/" + prefix;
  // "copy" leaves remote files without a local counterpart in place, while "sync" deletes them.
  // The bucket option stops rclone from checking for the bucket or creating it.
  return {deleteMissing ? "sync" : "copy", localDir, destination, "--s3-no-check-bucket",
          "--progress"};
}

} // namespace vantor::cli
