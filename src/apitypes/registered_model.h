// The tenant's own models: the import or registration request, the copy request and the
// registered model with its revisions.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/page.h"
#include "apitypes/publish_result.h"
#include "base/timefmt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

// Body of an import or registration. The one-time credentials (accessToken, the S3 key pair)
// are used for this import only and deleted afterwards.
struct ModelImport {
  std::string name;
  std::string source; // hf://ORG/REPO[@REVISION] or s3://HOST/BUCKET/PATH
  std::string store;  // a model store and the path in it, instead of source
  std::string path;
  std::string revision; // Hugging Face branch, tag or commit (pinned to the commit)
  std::string credential;
  std::string accessToken;
  std::string accessKeyId;
  std::string secretAccessKey;
  std::vector<std::string> files; // file patterns to import
  std::string engine;             // "vllm", "llamacpp", "sglang": checks the format
  std::string flavor;             // checked before any download
  std::string visibility;         // "private" (default) or "tenant"
};
VANTOR_FIELDS(ModelImport, (name, "name", kAlways), (source, "source", kOmitEmpty),
              (store, "store", kOmitEmpty), (path, "path", kOmitEmpty),
              (revision, "revision", kOmitEmpty), (credential, "credential", kOmitEmpty),
              (accessToken, "accessToken", kOmitEmpty), (accessKeyId, "accessKeyId", kOmitEmpty),
              (secretAccessKey, "secretAccessKey", kOmitEmpty), (files, "files", kOmitEmpty),
              (engine, "engine", kOmitEmpty), (flavor, "flavor", kOmitEmpty),
              (visibility, "visibility", kOmitEmpty))

// Where to copy an own model.
struct ModelCopy {
  std::string store;
  std::string path;
};
VANTOR_FIELDS(ModelCopy, (store, "store", kAlways), (path, "path", kAlways))

struct ModelRevisionInfo {
  std::string revision;
  std::string requested;
  std::string digest;
  std::int64_t sizeBytes = 0;
  std::int32_t fileCount = 0;
  bool cached = false;
  std::optional<Timestamp> readyAt;
};
VANTOR_FIELDS(ModelRevisionInfo, (revision, "revision", kAlways),
              (requested, "requested", kOmitEmpty), (digest, "digest", kOmitEmpty),
              (sizeBytes, "sizeBytes", kOmitEmpty), (fileCount, "fileCount", kOmitEmpty),
              (cached, "cached", kOmitEmpty), (readyAt, "readyAt", kOmitEmpty))

struct RegisteredModel {
  std::string name;
  std::string ref; // the reference to use in a placement's model
  std::string mode;
  std::string origin;
  std::string store;
  std::string path;
  std::string credential;
  std::vector<std::string> files;
  std::string engine;
  std::string flavor;
  std::string visibility;
  std::string owner;
  std::string phase; // "Importing", "Ready" or "Failed"
  std::string message;
  std::string requestedRevision;
  std::string revision;
  std::string format;
  std::int64_t sizeBytes = 0;
  std::int32_t fileCount = 0;
  std::int64_t importedBytes = 0;
  std::vector<std::string> flavors; // flavors it fits
  std::vector<std::string> warnings;
  std::vector<ModelRevisionInfo> revisions;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> readyAt;
  std::optional<Timestamp> deletedAt;
  std::string trainingJob;             // the training job that produced it
  std::optional<bool> originAvailable; // absent: not checked
  std::string originMessage;
  std::vector<PublishResult> publications;
};
VANTOR_FIELDS(RegisteredModel, (name, "name", kAlways), (ref, "ref", kAlways),
              (mode, "mode", kAlways), (origin, "origin", kOmitEmpty), (store, "store", kOmitEmpty),
              (path, "path", kOmitEmpty), (credential, "credential", kOmitEmpty),
              (files, "files", kOmitEmpty), (engine, "engine", kOmitEmpty),
              (flavor, "flavor", kOmitEmpty), (visibility, "visibility", kOmitEmpty),
              (owner, "owner", kOmitEmpty), (phase, "phase", kOmitEmpty),
              (message, "message", kOmitEmpty),
              (requestedRevision, "requestedRevision", kOmitEmpty),
              (revision, "revision", kOmitEmpty), (format, "format", kOmitEmpty),
              (sizeBytes, "sizeBytes", kOmitEmpty), (fileCount, "fileCount", kOmitEmpty),
              (importedBytes, "importedBytes", kOmitEmpty), (flavors, "flavors", kOmitEmpty),
              (warnings, "warnings", kOmitEmpty), (revisions, "revisions", kOmitEmpty),
              (createdAt, "createdAt", kOmitEmpty), (readyAt, "readyAt", kOmitEmpty),
              (deletedAt, "deletedAt", kOmitEmpty), (trainingJob, "trainingJob", kOmitEmpty),
              (originAvailable, "originAvailable", kOmitEmpty),
              (originMessage, "originMessage", kOmitEmpty),
              (publications, "publications", kOmitEmpty))

using RegisteredModelList = Page<RegisteredModel>;

} // namespace vantor::apitypes
