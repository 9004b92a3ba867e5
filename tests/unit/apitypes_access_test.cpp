/*
 * Pins the JSON text of the access records: API keys, control tokens, secrets, storage
 * credentials, domains and workspace settings. Full documents go to expectWireForm under their
 * record type, while cases that turn on an absent key, a null or an empty value call encode and
 * decodeReply directly. Encoded results are compared as whole strings, so key order and spacing
 * count as much as the values. The domain list is also written as YAML, where its key names differ
 * from the JSON ones. The tests share no state, so each can run alone.
 */
#include "apitypes/api_key.h"
#include "apitypes/control_token.h"
#include "apitypes/domain.h"
#include "apitypes/storage_credential.h"
#include "apitypes/workspace.h"
#include "apitypes/workspace_secret.h"
#include "apitypes/yaml_writer.h"
#include "apitypes_wire_form.h"

#include <gtest/gtest.h>

namespace vantor::apitypes {
namespace {

using testing::decodeReply;
using testing::encode;
using testing::expectWireForm;

// The key "models" has two shapes here: on the key itself it is an object with catalog, placements
// and list, inside status it is a plain array of names. The rotation in the last sample,
// 4294967296, is 2^32, one more than an unsigned 32-bit field can hold, so narrowing the counter
// would lose it.
TEST(AccessRecords, ApiKeyFamily) {
  expectWireForm<ApiKey>(
      R"({"name":"ci","subject":"alice@example.com","account":"svc-ci","team":"ml",)"
      R"("expiresAt":"2026-12-31T23:59:59Z","rotation":3,)"
      R"("limits":{"budgetEUR":"50","budgetMode":"warn","budgetPeriod":"30d",)"
      R"("requestsPerMinute":600,"tokensPerMinute":200000},)"
      R"("models":{"catalog":false,"placements":"listed","list":["my-qwen"]},)"
      R"("status":{"phase":"Active","message":"ok","fingerprint":"fp3","previousFingerprint":"fp2",)"
      R"("rotatedAt":"2026-03-01T10:00:00Z","gateway":"gw-1","gatewayURL":"https://gw.example",)"
      R"("models":["my-qwen"],"usage":{"spendEUR":"12.50","budgetEUR":"50"},)"
      R"("limitReached":true,"controlTokenRef":"ci-token"},"createdAt":"2026-01-01T00:00:00Z"})");
  expectWireForm<ApiKeyCreateRequest>(
      R"({"name":"ci","account":"svc-ci","team":"ml","expiresAt":"2026-12-31T23:59:59Z",)"
      R"("limits":{"budgetEUR":"50"},"models":{"catalog":true}})");
  expectWireForm<ApiKeyCreated>(
      R"({"name":"ci","subject":"alice@example.com","account":"svc-ci","team":"ml",)"
      R"("gatewayKey":"sk-gw","gatewayURL":"https://gw.example","fingerprint":"fp1",)"
      R"("token":"vt-ctl"})");
  // rotation is a 64-bit counter.
  expectWireForm<ApiKeyRotateResult>(
      R"({"name":"ci","gatewayKey":"sk-new","fingerprint":"fp4","rotation":4294967296,)"
      R"("gatewayURL":"https://gw.example","previousFingerprint":"fp3","token":"vt-new"})");
}

// Absent, false and true must stay apart in both directions. A plain bool would merge the first
// two, and a client could no longer tell "not stated" from "refused".
TEST(AccessRecords, KeyCatalogueReleaseHasThreeStates) {
  struct Case {
    std::optional<bool> catalog;
    const char *want;
  } cases[] = {
      {std::nullopt, "{}"},
      {false, R"({"catalog":false})"},
      {true, R"({"catalog":true})"},
  };
  for (const auto &c : cases) {
    KeyModels models;
    models.catalog = c.catalog;
    EXPECT_EQ(encode(models), c.want);
    // Compares optional with optional, so "{}" has to decode to nullopt and not to false. The JSON
    // text is printed on failure because it identifies the row.
    EXPECT_EQ(decodeReply<KeyModels>(c.want).catalog, c.catalog) << c.want;
  }
}

// In the first sample the token's own permissions list both placements:write and placements:read,
// while those under status list only placements:write. The two lists are separate fields and
// neither may be filled from the other.
TEST(AccessRecords, ControlTokenFamily) {
  expectWireForm<ControlToken>(
      R"({"name":"deploy","subject":"alice","account":"svc","permissions":["placements:write",)"
      R"("placements:read"],"expiresAt":"2026-12-31T00:00:00Z","rotation":2,)"
      R"("observe":{"catalog":true,"tenants":["acme"]},"status":{"phase":"Active",)"
      R"("message":"ok","fingerprint":"f2","previousFingerprint":"f1",)"
      R"("rotatedAt":"2026-03-01T10:00:00Z","permissions":["placements:write"]},)"
      R"("createdAt":"2026-01-01T00:00:00Z"})");
  expectWireForm<ControlTokenCreated>(
      R"({"name":"deploy","subject":"alice","account":"svc","permissions":["usage:read"],)"
      R"("token":"vt-1","fingerprint":"f1"})");
  expectWireForm<ControlTokenRotateResult>(
      R"({"name":"deploy","token":"vt-2","fingerprint":"f2","rotation":1,)"
      R"("previousFingerprint":"f1"})");

  // Without permissions the key is left out: the server then grants all the caller holds.
  ControlTokenCreateRequest request;
  request.name = "deploy";
  EXPECT_EQ(encode(request), R"({"name":"deploy"})");
  request.permissions = {"keys:write"};
  request.account = "svc";
  // The timestamp is taken from a decoded token, which spares the test from building the time
  // value by hand.
  request.expiresAt =
      decodeReply<ControlToken>(R"({"expiresAt":"2026-05-01T00:00:00Z"})").expiresAt;
  // The account comes before the permissions although it was assigned after them: the order of
  // keys belongs to the encoder, not to the caller.
  EXPECT_EQ(encode(request), R"({"name":"deploy","account":"svc","permissions":["keys:write"],)"
                             R"("expiresAt":"2026-05-01T00:00:00Z"})");
}

TEST(AccessRecords, SecretsAndStorageCredentials) {
  expectWireForm<WorkspaceSecret>(
      R"({"name":"db-creds","kind":"env","data":{"PASSWORD":"s3cret","USER":"app"},)"
      R"("keys":["PASSWORD","USER"],"owner":"alice","createdAt":"2026-01-01T00:00:00Z",)"
      R"("updatedAt":"2026-02-01T00:00:00Z","usedBy":["placement/my-qwen"]})");
  expectWireForm<StorageCredential>(
      R"({"name":"hf-read","type":"huggingface","token":"hf_x","accessKeyId":"AK",)"
      R"("secretAccessKey":"SK","owner":"alice","phase":"Ready","message":"ok",)"
      R"("fingerprint":"fp","createdAt":"2026-01-01T00:00:00Z"})");
  // A listed secret carries its key names only.
  auto list = decodeReply<WorkspaceSecretList>(
      R"({"items":[{"name":"db-creds","keys":["USER"],"version":4}]})");
  // Has to be an ASSERT, since the lines below index items[0], which an empty list does not have.
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_TRUE(list.items[0].data.empty());
  // The version in the reply neither stops the decoding nor comes back when the list is encoded.
  // The empty data map is left out as well, rather than written as {}.
  EXPECT_EQ(encode(list), R"({"items":[{"name":"db-creds","keys":["USER"]}]})");
}

TEST(AccessRecords, DomainListIsAPageInJsonButHasLowerCaseKeysInYaml) {
  expectWireForm<Domain>(
      R"({"host":"chat.example.com","products":["chat","portal"],"target":"t.vantor.example",)"
      R"("records":["CNAME chat.example.com t.vantor.example"],"verified":true,)"
      R"("verifiedAt":"2026-03-01T10:00:00Z","checkedAt":"2026-03-01T10:05:00Z",)"
      R"("hosts":["chat.example.com"],"problem":"none","note":"primary"})");

  DomainList list;
  list.items.resize(1);
  list.items[0].host = "chat.example.com";
  list.items[0].products = {"chat"};
  // The two paging fields are still at their defaults, and JSON leaves both out. An unset verified
  // is written as false all the same, so a reader can rely on finding it.
  EXPECT_EQ(encode(list), R"({"items":[{"host":"chat.example.com","products":["chat"],)"
                          R"("verified":false}]})");
  // The same list as above, but YAML writes both paging fields even when they are empty, as
  // nextcursor and hasmore in lower case. The empty cursor appears as a quoted "", which keeps it
  // a string; a bare blank would read as null in YAML.
  EXPECT_EQ(writeYAML(yamlValue(list)), "items:\n"
                                        "    - host: chat.example.com\n"
                                        "      products:\n"
                                        "          - chat\n"
                                        "      verified: false\n"
                                        "nextcursor: \"\"\n"
                                        "hasmore: false\n");
  list.nextCursor = "c2";
  list.hasMore = true;
  list.items.clear();
  // An empty sequence goes on the line of its key as [], whereas a filled one starts on the next
  // line. The cursor c2 needs no quotes.
  EXPECT_EQ(writeYAML(yamlValue(list)), "items: []\nnextcursor: c2\nhasmore: true\n");
}

TEST(AccessRecords, WorkspaceAccessAlwaysCarriesItsRanges) {
  expectWireForm<WorkspaceAccess>(
      R"({"sourceRanges":["203.0.113.0/24","2001:db8::/32"],"revision":"r7",)"
      R"("publicPaths":["/health"],"caller":"203.0.113.9","callerAllowed":true})");
  // No ranges means open, and is still sent as an empty list.
  WorkspaceAccess open;
  open.revision = "r8";
  // Only the revision was set. The ranges and callerAllowed are written regardless, while
  // publicPaths and caller drop out because they are empty.
  EXPECT_EQ(encode(open), R"({"sourceRanges":[],"revision":"r8","callerAllowed":false})");
  // A null list is accepted and reads as no ranges, the same as [].
  EXPECT_TRUE(decodeReply<WorkspaceAccess>(R"({"sourceRanges":null})").sourceRanges.empty());

  expectWireForm<WorkspaceInfo>(
      R"({"tenant":"acme","teamAlias":"acme-team","gatewayURL":"https://gw.example",)"
      R"("managementURL":"https://admin.example","adminIdentity":"Ready","adminUserId":"u-1"})");
  expectWireForm<WorkspaceAdminKey>(
      R"({"managementURL":"https://admin.example","userId":"u-1","apiKey":"sk-admin"})");
}

// Each row holds a default-constructed record and the keys that must survive in it. A field added
// to a record changes its row only if it is written when empty, so a failure here means the wire
// form of the empty record has changed. WorkspaceAccess has no row, as the test above covers its
// nearly empty form.
TEST(AccessRecords, EmptyRecordsWriteOnlyTheirAlwaysKeys) {
  struct Case {
    // Holds the encoded text itself, since the records are temporaries that are gone once the
    // table is built. Every encode call therefore runs before the first comparison.
    std::string got;
    const char *want;
  } cases[] = {
      {encode(ApiKey{}), R"({"name":"","rotation":0})"},
      {encode(KeyLimits{}), "{}"},
      {encode(KeyUsage{}), R"({"spendEUR":"","budgetEUR":""})"},
      {encode(ApiKeyStatus{}), "{}"},
      {encode(ApiKeyCreateRequest{}), "{}"},
      {encode(ApiKeyCreated{}), R"({"name":""})"},
      {encode(ApiKeyRotateResult{}),
       R"({"name":"","gatewayKey":"","fingerprint":"","rotation":0})"},
      {encode(ApiKeyList{}), R"({"items":[]})"},
      {encode(ControlToken{}), R"({"name":"","rotation":0})"},
      {encode(ControlTokenObserve{}), "{}"},
      {encode(ControlTokenStatus{}), "{}"},
      {encode(ControlTokenCreateRequest{}), "{}"},
      {encode(ControlTokenCreated{}), R"({"name":"","token":""})"},
      {encode(ControlTokenRotateResult{}),
       R"({"name":"","token":"","fingerprint":"","rotation":0})"},
      {encode(ControlTokenList{}), R"({"items":[]})"},
      {encode(WorkspaceSecret{}), R"({"name":""})"},
      {encode(WorkspaceSecretList{}), R"({"items":[]})"},
      {encode(StorageCredential{}), R"({"name":"","type":""})"},
      {encode(StorageCredentialList{}), R"({"items":[]})"},
      {encode(Domain{}), R"({"host":"","verified":false})"},
      {encode(DomainList{}), R"({"items":[]})"},
      {encode(WorkspaceInfo{}), R"({"tenant":"","adminIdentity":""})"},
      {encode(WorkspaceAdminKey{}), R"({"managementURL":"","userId":"","apiKey":""})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.got, c.want);
}

} // namespace
} // namespace vantor::apitypes
