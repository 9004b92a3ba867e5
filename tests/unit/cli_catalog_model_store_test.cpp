/*
 * Checks how a model store's capabilities and location are printed.
 */
#include "cli/catalog/model_store.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

TEST(ModelStoreFormat, CapabilitiesAndWhere) {
  EXPECT_EQ(capsString({}), "-");
  // The flags stand for read, write, list and revisions, in that order.
  EXPECT_EQ(capsString({true, false, true, false}), "read,list");
  EXPECT_EQ(capsString({true, true, true, true}), "read,write,list,revisions");

  apitypes::ModelStore store;
  // A store without S3 settings is shown as Hugging Face.
  EXPECT_EQ(storeWhere(store), "huggingface");
  store.s3 = apitypes::ModelStoreS3{"https://s3.example.com", "b", "", ""};
  // The slash after the bucket stays even when the prefix is empty.
  EXPECT_EQ(storeWhere(store), "https://s3.example.com/b/");
  store.s3->prefix = "team/x";
  EXPECT_EQ(storeWhere(store), "https://s3.example.com/b/team/x");
}

} // namespace
} // namespace vantor::cli
