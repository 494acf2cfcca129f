#pragma once
// The console's glue: a queued engine report handed to the page decision that waits for it
// (the wizard hands over its posted events the same way).
#include "engine/chain/installation_chain_events.h"
#include "engine/pages/account_check.h"
#include "engine/pages/web_test.h"

namespace tv {

AccountCheck::Decision feed(AccountCheck& check, const ChainEvent& e);
WebTest::Decision feed(WebTest& test, const ChainEvent& e);

}  // namespace tv
