// The native controls' scheme follows the page's theme, and the session's own while the page
// follows the system, whatever theme that gave.
#include "host/window/window_theme.h"

#include <gtest/gtest.h>

using namespace lrv::host;

TEST(WindowTheme, TheNativeControlsFollowThePageThemeOrTheSession) {
  struct Case {
    const char* theme;
    bool follows_system;
    bool session_dark;
    bool dark;
  };
  for (const Case& c : std::vector<Case>{{"dark", false, false, true},
                                         {"dark", false, true, true},
                                         {"light", false, true, false},
                                         {"classic", false, true, false},
                                         {"light", false, false, false},
                                         {"dark", true, false, false},
                                         {"light", true, true, true},
                                         {"", false, true, false}})
    EXPECT_EQ(prefers_dark(c.theme, c.follows_system, c.session_dark), c.dark)
        << c.theme << " system " << c.follows_system << " session dark " << c.session_dark;
}
