// Placeholder until this piece is written.
#include <memory>
#include "platform/host_screen.h"
namespace tavrimex {
struct HostScreen::Impl { Screen screen{25, ScreenModel::kMonochromeMode}; };
HostScreen::HostScreen() : impl_(std::make_unique<Impl>()) {}
HostScreen::~HostScreen() = default;
Screen& HostScreen::screen() { return impl_->screen; }
void HostScreen::Finish() {}
}  // namespace tavrimex
