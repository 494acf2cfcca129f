#pragma once
// The pages whose windows come later (review, actions, done): each keeps its place in the
// chain, so that the flow rules already lead through it, and says what it will hold.
#include "engine/pages/navigation.h"

class MyWizard;
class WizardChainPage;

WizardChainPage* make_placeholder_page(MyWizard* wizard, tv::PageId id);
