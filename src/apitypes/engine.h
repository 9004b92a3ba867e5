// The catalogue of platform engine defaults and the contract an own engine image must keep.
#pragma once

#include "apitypes/fields.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantor::apitypes {

// Carries the engine catalogue: the platform's engines and, beside them in one EngineList, the
// terms for an own image. The records are plain data and check nothing. The field list after each
// struct sets the JSON keys, their order and whether an empty value is written, so a member added
// to a struct but not to its list is neither written nor read.
struct Engine {
  std::string name; // "vllm", "llamacpp", "sglang"
  std::string image;
  std::string digest;
  bool pinned = false;
  std::int32_t port = 0; // endpoint port
  std::vector<std::string> command;
  std::vector<std::string> defaultArgs;
  std::map<std::string, std::string> env;
  std::string modelMountPath;
  std::string healthPath; // readiness path
  std::string adapterProtocol;
  std::vector<std::string> gpuVendors;
  std::vector<std::string> formats; // model formats
  std::string notes;
};
// pinned and port stay in the output even as false and 0, while an empty digest, env or formats
// drops its key.
VANTOR_FIELDS(Engine, (name, "name", kAlways), (image, "image", kAlways),
              (digest, "digest", kOmitEmpty), (pinned, "pinned", kAlways), (port, "port", kAlways),
              (command, "command", kOmitEmpty), (defaultArgs, "defaultArgs", kOmitEmpty),
              (env, "env", kOmitEmpty), (modelMountPath, "modelMountPath", kAlways),
              (healthPath, "healthPath", kAlways), (adapterProtocol, "adapterProtocol", kOmitEmpty),
              (gpuVendors, "gpuVendors", kOmitEmpty), (formats, "formats", kOmitEmpty),
              (notes, "notes", kOmitEmpty))

// What an own engine image must do.
struct CustomImageContract {
  std::string portField;
  std::int32_t defaultPort = 0;
  std::string modelMountPath;
  std::string healthPathField;
  std::string defaultHealthPath;
  std::vector<std::string> env;
  std::string registries;
  std::string notes;
};
// Unlike the env of Engine, a map left out when empty, this env is a list of strings, and an empty
// one is written as [].
VANTOR_FIELDS(CustomImageContract, (portField, "portField", kAlways),
              (defaultPort, "defaultPort", kAlways), (modelMountPath, "modelMountPath", kAlways),
              (healthPathField, "healthPathField", kAlways),
              (defaultHealthPath, "defaultHealthPath", kAlways), (env, "env", kAlways),
              (registries, "registries", kAlways), (notes, "notes", kOmitEmpty))

struct EngineList {
  std::vector<Engine> items;
  CustomImageContract custom;
};
VANTOR_FIELDS(EngineList, (items, "items", kAlways), (custom, "custom", kAlways))

} // namespace vantor::apitypes
