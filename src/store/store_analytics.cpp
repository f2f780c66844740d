#include "store/store_analytics.h"

namespace filespanel {
namespace {

class NoStoreAnalytics : public StoreAnalytics {
 public:
  void sendEvent(const std::u16string&, const std::map<std::u16string, std::u16string>&) override {}
};

}  // namespace

StoreAnalytics& StoreAnalytics::none() {
  static NoStoreAnalytics instance;
  return instance;
}

}  // namespace filespanel
