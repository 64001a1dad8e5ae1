#include <gtest/gtest.h>

#include <array>

#include "navigation.h"

using namespace brivan;

TEST(Navigation, FirstLookByAddressKindAndGesture) {
  using K = NavigationKind;
  using V = NavigationVerdict;
  struct Case {
    const char* url;
    K kind;
    bool gesture;
    V want;
  };
  const Case cases[] = {
      // Our own pages and the documents frames are made of stay in the web view.
      {"brivan://localhost/index.html#/chat", K::other, false, V::allow},
      {"brivan://localhost/#/viewer/files/1", K::link_click, true, V::allow},
      {"about:srcdoc", K::other, false, V::allow},
      // A blank document is never one of ours: a script sending the window there would leave it blank.
      {"about:blank", K::other, false, V::refuse},
      {"About:Blank#x", K::other, false, V::refuse},
      {"about:blank", K::link_click, true, V::refuse},
      {"about:gpu", K::other, false, V::refuse},
      {"blob:brivan://localhost/5b0e", K::other, false, V::allow},
      // A person's click on an outside link goes to the system's browser.
      {"https://example.org/a", K::link_click, true, V::open_outside},
      {"mailto:someone@example.org", K::link_click, true, V::open_outside},
      // ...but a script's click, a form or a script navigation never launches anything.
      {"https://example.org/a", K::link_click, false, V::check_frame_origin},
      {"https://example.org/steal?d=x", K::form_submit, false, V::check_frame_origin},
      {"https://example.org/steal?d=x", K::form_submit, true, V::check_frame_origin},
      {"http://127.0.0.1:8000/api/v1/previews/1/raw", K::other, false, V::check_frame_origin},
      {"mailto:someone@example.org", K::other, false, V::refuse},
      // Neither look-alike origins nor other schemes are ours.
      {"brivan://localhost.evil/index.html", K::other, false, V::refuse},
      {"brivan://other/index.html", K::link_click, true, V::refuse},
      {"file:///etc/passwd", K::link_click, true, V::refuse},
      {"file:///etc/passwd", K::other, false, V::refuse},
      {"ftp://example.org/x", K::link_click, true, V::refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation(c.url, c.kind, c.gesture), c.want)
        << c.url << " kind " << static_cast<int>(c.kind) << " gesture " << c.gesture;
}

TEST(Navigation, FramesStayOnTheOriginsThePageFramed) {
  const std::array<std::string, 2> framed = {"http://127.0.0.1:8000/api/v1/previews/7/raw?ticket=t",
                                             "https://Docs.Example.org:443/a"};
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8000/api/v1/previews/7/raw?ticket=t", true},  // the frame's own first load
      {"http://127.0.0.1:8000/other/page", true},                      // moving within its server
      {"https://docs.example.org/b", true},                             // default port, any case
      {"http://127.0.0.1:8001/x", false},                               // another port
      {"https://127.0.0.1:8000/x", false},                              // another scheme
      {"https://evil.example/x?leak=1", false},
      {"http://127.0.0.1:8000@evil.example/", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(framed_origin_allows(url, framed), allowed) << url;
  EXPECT_FALSE(framed_origin_allows("http://127.0.0.1:8000/x", {})) << "a page without frames frames nothing";
}

TEST(Navigation, MainDocumentsNeverLeaveOurOrigin) {
  for (const char* ok : {"brivan://localhost/index.html", "brivan://localhost/#/chat", "blob:brivan://localhost/5b0e"})
    EXPECT_TRUE(main_document_allowed(ok)) << ok;
  for (const char* no : {"http://127.0.0.1:8000/", "https://example.org/", "data:text/html,<b>x</b>",
                         "brivan://localhost.evil/", "blob:https://example.org/1", "file:///etc/passwd", "about:blank",
                         "about:blank#brivan://localhost/", "ABOUT:BLANK?x", "about:srcdoc", "about:"})
    EXPECT_FALSE(main_document_allowed(no)) << no;
}
