// Movies decoded into the back buffer of the software device: centring,
// clipping, stepping, looping, 16- and 32-bit surfaces, files that do not
// open, subtitles in both byte orders. The movies are made by the ffmpeg
// tool at test time.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "BackBuffer.h"
#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Movie/plVideo.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"
#include "video/kvMovie.h"
#include "video/kvSubtitle.h"
#include "video/kvVideoEngine.h"

using TestSupport::LogCapture;

namespace {

// The tests play small generated movies against a clock that moves only when a test adds
// microseconds to g_now, so whether a frame is due is plain arithmetic. The usual path is to start
// the device, write a file into the fixture's directory, open it, unpause it, then step and draw.
// The result is read back pixel by pixel from the back buffer and compared with values worked out
// by hand. Fullscreen movies go through the fixture's engine, while a kvMovieBackbuffer made on
// the stack is stepped and drawn directly. The subtitle loader is also tested without a movie,
// from hand-built UTF-16 files.
uint64_t g_now = 0;
uint64_t FakeNow() { return g_now; }

// Makes a movie with the ffmpeg tool from a lavfi source; frames are
// lossless (FFV1 in AVI, which records its frame count).
void MakeMovie(const std::string& path, const std::string& source) {
  // Source and path stand inside double quotes in a shell command, so neither may contain one. The
  // single quotes in the geq expression of MakeSteps pass through unchanged and are read by
  // ffmpeg's filter parser.
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"" + source +
                              "\" -c:v ffv1 -pix_fmt yuv420p \"" + path + "\"";
  // A fatal assertion returns from this helper only, which is why it returns void; the calling
  // test carries on after it.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Ten frames of 64 x 48 at 10 frames a second; frame n (from 1) is grey
// with luma 20 (n - 1).
void MakeSteps(const std::string& path) { MakeMovie(path, "nullsrc=s=64x48:r=10:d=1,geq=lum='N*20':cb=128:cr=128"); }

// The duration sets the frame count at 10 frames a second: the default 0.2 gives two frames and a
// length of 200 ms, and 0.1 gives a single frame.
void MakeColour(const std::string& path, int width, int height, const char* colour, double seconds = 0.2) {
  MakeMovie(path, "color=c=" + std::string(colour) + ":s=" + std::to_string(width) + "x" + std::to_string(height) +
                      ":r=10:d=" + std::to_string(seconds));
}

// The grey a studio-range luma decodes to.
int GreyOf(int luma) { return std::clamp(static_cast<int>(std::lround((luma - 16) * 255.0 / 219.0)), 0, 255); }

// Fixture that joins the engine's device, the fake clock and one video engine. It fixes the order
// in which they come up and go down, so a test that adds another resource the movies use has to
// release it after the movies are gone.
class kvMovieTest : public kgEngineFixture {
 protected:
  // The fake clock is in place before a test can open a movie, so its frames are timed from g_now
  // from the start. Init(nullptr) means no sound driver; the sound test calls Init again with a
  // real one.
  void SetUp() override {
    kgEngineFixture::SetUp();
    g_now = 1000000;
    plVideo::SetTimeSource(FakeNow);
    m_video.Init(nullptr);
  }
  // Movies go first, while the device and the fake clock they were opened with still exist. Then
  // the clock is taken away, so later tests in the process do not inherit it, and the base fixture
  // comes down last.
  void TearDown() override {
    m_video.DestroyAll();
    plVideo::SetTimeSource(nullptr);
    kgEngineFixture::TearDown();
  }

  // The format is stored in the settings before the full-screen start, because the device is
  // created from them. Everything else keeps the value the engine already had.
  bool StartAt(int width, int height, D3DFORMAT format = D3DFMT_X8R8G8B8) {
    kgDeviceSettings s = m_engine->GetDeviceSettings();
    s.m_screenFormat = static_cast<i32>(format);
    m_engine->SetDeviceSettings(s);
    return StartFullScreen(width, height);
  }

  // The back buffer's pixel as 0xRRGGBB.
  u32 Pixel(int x, int y) { return TestSupport::BackBufferColor(m_engine->GetDevice(), x, y) & 0x00FFFFFFu; }

  // No rectangles means the whole target is filled. Only D3DCLEAR_TARGET is set, so the depth and
  // stencil arguments have no effect, and the top byte of the colour is masked off again by Pixel.
  void Clear(u32 colour) { m_engine->GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.f, 0); }

  std::string File(const char* name) const { return (m_dir / name).string(); }

  // Owns the movies made through CreateFullscreenMovie. The pointers it returns must not be used
  // after DestroyMovie or DestroyAll.
  kvVideoEngine m_video;
};

// Takes a 0xRRGGBB value and compares each channel with the same grey, so a tint fails even when
// the brightness is right. Grey 100 with tolerance 2 accepts 98 to 102 in each channel, which
// leaves room for rounding in the colour conversion.
MATCHER_P2(NearGrey, grey, tolerance, "") {
  const int r = (arg >> 16) & 0xFF, g = (arg >> 8) & 0xFF, b = arg & 0xFF;
  return std::abs(r - grey) <= tolerance && std::abs(g - grey) <= tolerance && std::abs(b - grey) <= tolerance;
}

TEST_F(kvMovieTest, CentredOnTheBackBufferAndCopiedOnlyThere) {
  ASSERT_TRUE(StartAt(1024, 768));
  MakeColour(File("red.avi"), 640, 480, "red");
  kvMovieFullscreenBackbuffer* movie = m_video.CreateFullscreenMovie(File("red.avi").c_str(), "");
  ASSERT_TRUE(movie->IsOpened());
  // (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144, so the picture covers columns 192 to 831 and
  // rows 144 to 623. The pixels checked below are its corners and their nearest neighbours
  // outside.
  EXPECT_EQ(movie->GetDestX(), 192);
  EXPECT_EQ(movie->GetDestY(), 144);
  EXPECT_TRUE(movie->IsPaused());
  EXPECT_EQ(movie->GetLengthMs(), 200);

  // Blue is the opposite of the red movie, so a pixel that was wrongly written, or wrongly left
  // alone, shows at once.
  Clear(0xFF0000FF);
  m_video.StepAll();
  m_video.DrawAll();
  EXPECT_FALSE(movie->IsFrameDue());  // paused: nothing decoded, nothing drawn
  EXPECT_EQ(Pixel(500, 400), 0x0000FFu);

  movie->SetPaused(false);
  m_video.StepAll();
  EXPECT_TRUE(movie->IsFrameDue());
  m_video.DrawAll();
  for (auto [x, y] : {std::pair{192, 144}, {831, 623}, {500, 400}}) {
    const u32 p = Pixel(x, y);
    // The red has passed through yuv420p and back, so it is held to a threshold; the untouched
    // background below is compared exactly.
    EXPECT_GE((p >> 16) & 0xFF, 0xF0u) << x << "," << y;
    EXPECT_LE(p & 0xFFFF, 0x0808u) << x << "," << y;
  }
  // The first four points lie one pixel outside an edge and catch an off-by-one in the position or
  // the size; the last two are screen corners.
  for (auto [x, y] : {std::pair{191, 144}, {192, 143}, {832, 623}, {831, 624}, {0, 0}, {1023, 767}})
    EXPECT_EQ(Pixel(x, y), 0x0000FFu) << x << "," << y;
}

TEST_F(kvMovieTest, LargerThanTheBackBufferIsClipped) {
  ASSERT_TRUE(StartAt(640, 480));
  MakeColour(File("big.avi"), 1280, 962, "lime", 0.1);
  kvMovieFullscreenBackbuffer* movie = m_video.CreateFullscreenMovie(File("big.avi").c_str(), "");
  ASSERT_TRUE(movie->IsOpened());
  // Halves rounded down: -640 / 2 and -482 / 2.
  EXPECT_EQ(movie->GetDestX(), -320);
  EXPECT_EQ(movie->GetDestY(), -241);
  movie->SetPaused(false);
  Clear(0xFF000000);
  m_video.StepAll();
  m_video.DrawAll();
  auto green = [this](int x, int y) { return Pixel(x, y) >= 0xF000u && (Pixel(x, y) & 0xFF00FFu) < 0x080008u; };
  // The picture is larger than the screen both ways, so all four screen corners must show it.
  for (auto [x, y] : {std::pair{0, 0}, {639, 479}, {0, 479}, {639, 0}}) EXPECT_TRUE(green(x, y)) << x << "," << y;

  // At a place of its own, off the top and right edges.
  kvMovieBackbuffer corner(File("big.avi").c_str(), 620, -950, true);
  ASSERT_TRUE(corner.IsOpened());
  corner.SetPaused(false);
  Clear(0xFF000000);
  corner.Step();
  corner.Draw();
  // From row -950 a picture 962 high leaves 12 rows on screen, 0 to 11, and from column 620 it
  // leaves 20 columns, 620 to 639. So (639, 11) is the last covered pixel, (619, 0) lies just left
  // of the picture and (620, 12) just below it.
  EXPECT_TRUE(green(620, 0));
  EXPECT_TRUE(green(639, 11));
  EXPECT_EQ(Pixel(619, 0), 0u);
  EXPECT_EQ(Pixel(620, 12), 0u);
}

// Works on plain memory and calls plVideo directly, so no device is started. Every written byte
// can then be counted, which a back buffer would not allow.
TEST_F(kvMovieTest, CopyNeverWritesOutsideTheSurface) {
  MakeColour(File("white.avi"), 8, 6, "white");
  plVideo::Movie* movie = plVideo::Open(File("white.avi").c_str(), 0);
  ASSERT_NE(movie, nullptr);
  ASSERT_FALSE(plVideo::CopyToBuffer(movie, nullptr, 40, 10, 10, 0, 0, plVideo::kSurface32));
  // False means there is nothing to wait for: the first frame is due as soon as the movie is open.
  // DoFrame then decodes the picture that all the copies below share.
  ASSERT_FALSE(plVideo::Wait(movie));
  ASSERT_TRUE(plVideo::DoFrame(movie));
  // A 10 x 10 surface of 32-bit pixels with 2 spare pixels a row, inside a
  // larger block whose other bytes must stay as they are.
  constexpr int kPitch = 12 * 4;
  // The covered count is the overlap of the 8 x 6 picture with the 10 x 10 surface. At (-3, -2)
  // five columns and four rows remain, so 20; at (5, 7) five columns and three rows, so 15.
  // Several cases miss the surface entirely, and the copy must still report success. The -100000
  // case checks a position far outside.
  struct Case {
    int x, y;
    u32 type;
    int covered;  // pixels of the surface the frame covers
  } cases[] = {{0, 0, plVideo::kSurface32, 48}, {-3, -2, plVideo::kSurface32, 20},   {5, 7, plVideo::kSurface32, 15},
               {9, 9, plVideo::kSurface565, 1}, {-8, 0, plVideo::kSurface555, 0},    {10, 0, plVideo::kSurface4444, 0},
               {2, -6, plVideo::kSurface32, 0}, {-100000, 5, plVideo::kSurface32, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " type " << c.type);
    // Twelve rows are one of margin, ten of surface and one of margin. A white picture never
    // produces the byte 0xAB, so a byte that differs from the fill has been written.
    std::vector<u8> block(kPitch * 12, 0xAB);
    u8* surface = block.data() + kPitch;  // one row of margin before
    ASSERT_TRUE(plVideo::CopyToBuffer(movie, surface, kPitch, 10, 10, c.x, c.y, c.type | plVideo::kCopyAll));
    const int bytes = c.type == plVideo::kSurface32 ? 4 : 2;
    int written = 0;
    for (size_t i = 0; i < block.size(); ++i) {
      // Signed, because bytes in the leading margin row have negative offsets. Inside is tested
      // with offset >= 0 first, so the remainder is taken only of values where it gives the
      // column.
      const long offset = static_cast<long>(i) - kPitch;
      const bool inside = offset >= 0 && offset < 10 * kPitch && (offset % kPitch) < 10 * bytes;
      if (block[i] != 0xAB) {
        ASSERT_TRUE(inside) << "byte " << offset << " written outside the surface";
        ++written;
      }
    }
    // Counts every byte of each covered pixel, so for 32-bit surfaces the fourth, unused byte has
    // to be written too: 20 pixels make 80 bytes.
    EXPECT_EQ(written, c.covered * bytes);
  }
  std::vector<u8> block(kPitch * 10);
  EXPECT_FALSE(plVideo::CopyToBuffer(movie, block.data(), kPitch, 10, 10, 0, 0, plVideo::kSurfaceNone));
  // Ten 32-bit pixels need 40 bytes a row, so a pitch of 8 would make rows overlap.
  EXPECT_FALSE(plVideo::CopyToBuffer(movie, block.data(), 8, 10, 10, 0, 0, plVideo::kSurface32));  // pitch too small
  plVideo::Close(movie);
}

TEST_F(kvMovieTest, StepsWhenDueLoopsAndFinishes) {
  ASSERT_TRUE(StartAt(640, 480));
  MakeSteps(File("steps.avi"));
  kvMovieBackbuffer movie(File("steps.avi").c_str(), 10, 20, false);
  ASSERT_TRUE(movie.IsOpened());
  EXPECT_EQ(plVideo::GetFrameCount(movie.GetHandle()), 10u);
  EXPECT_EQ(movie.GetLengthMs(), 1000);
  movie.SetPaused(false);
  // Each round is one frame's tenth of a second: the step at its start decodes, 60000 microseconds
  // later nothing is due, and the remaining 40000 complete the 100000 for the next round.
  for (int frame = 1; frame <= 10; ++frame) {
    SCOPED_TRACE(frame);
    movie.Step();
    ASSERT_TRUE(movie.IsFrameDue());
    EXPECT_EQ(plVideo::GetLastFrameNumber(movie.GetHandle()), static_cast<u32>(frame));
    // The time is that of the frame's end, so it reads 100 ms once frame 1 is decoded and 1000 ms
    // at frame 10. Subtitles are chosen by this time.
    EXPECT_FLOAT_EQ(movie.GetTimeMs(), frame * 100.f);
    movie.Draw();
    // Frame 1 has luma 0, below studio black, and clamps to grey 0. Frame 2 has luma 20, which
    // gives 4 * 255 / 219, rounded to 5, and frame 10 has luma 180, which gives 191.
    EXPECT_THAT(Pixel(40, 40), NearGrey(GreyOf(20 * (frame - 1)), 2));
    // Not due again before a tenth of a second.
    g_now += 60000;
    movie.Step();
    EXPECT_FALSE(movie.IsFrameDue());
    g_now += 40000;
    EXPECT_EQ(movie.IsFinished(), frame == 10);
  }
  // A step after the end changes nothing: the frame number stays at 10 and the last picture can
  // still be drawn.
  movie.Step();
  EXPECT_TRUE(movie.IsFinished());
  EXPECT_EQ(plVideo::GetLastFrameNumber(movie.GetHandle()), 10u);
  movie.Draw();
  EXPECT_THAT(Pixel(40, 40), NearGrey(GreyOf(180), 2));

  // A looping movie goes back to frame 1 after its last.
  kvMovieBackbuffer looped(File("steps.avi").c_str(), 0, 0, true);
  looped.SetLoop(true);
  looped.SetPaused(false);
  // Twelve steps, each a full frame apart, show frames 1 to 10 and then 1 and 2, so the picture
  // left is frame 2 with luma 20.
  for (int i = 0; i < 12; ++i) {
    looped.Step();
    g_now += 100000;
  }
  EXPECT_FALSE(looped.IsFinished());
  EXPECT_EQ(plVideo::GetLastFrameNumber(looped.GetHandle()), 2u);
  looped.Draw();
  EXPECT_THAT(Pixel(5, 5), NearGrey(GreyOf(20), 2));

  // A paused movie is not due, and does not move on.
  looped.SetPaused(true);
  // Five frame times pass, enough for several frames if the pause did not hold.
  g_now += 500000;
  looped.Step();
  EXPECT_FALSE(looped.IsFrameDue());
  EXPECT_EQ(plVideo::GetLastFrameNumber(looped.GetHandle()), 2u);
}

TEST_F(kvMovieTest, SixteenBitBackBuffer) {
  ASSERT_TRUE(StartAt(640, 480, D3DFMT_R5G6B5));
  // Makes sure the device really gave a 16-bit buffer; otherwise the rest would test the 32-bit
  // path again.
  ASSERT_EQ(m_engine->GetBackBufferDesc().Format, D3DFMT_R5G6B5);
  MakeColour(File("blue.avi"), 64, 48, "blue");
  kvMovieBackbuffer movie(File("blue.avi").c_str(), 100, 50, false);
  EXPECT_EQ(kvMovieBackbuffer::SurfaceTypeOf(D3DFMT_R5G6B5), plVideo::kSurface565);
  movie.SetPaused(false);
  Clear(0xFF000000);
  movie.Step();
  movie.Draw();
  const u32 p = Pixel(120, 60);
  EXPECT_GE(p & 0xFF, 0xF0u);
  EXPECT_LE(p >> 8, 0x0808u);
  // A picture 64 wide at column 100 covers columns 100 to 163, so 99 and 164 must keep the black
  // of the clear. A wrong pixel size in the copy would show here.
  EXPECT_EQ(Pixel(99, 60), 0u);
  EXPECT_EQ(Pixel(164, 60), 0u);
}

TEST_F(kvMovieTest, SurfaceTypes) {
  // The types are written as numbers, so a changed constant is noticed. Formats that differ only
  // in having alpha share a type, and a format with no matching type gives 0.
  const struct {
    D3DFORMAT format;
    u32 type;
  } table[] = {{D3DFMT_A8R8G8B8, 5},  {D3DFMT_X8R8G8B8, 5},  {D3DFMT_R5G6B5, 10},
               {D3DFMT_X1R5G5B5, 11}, {D3DFMT_A1R5G5B5, 11}, {D3DFMT_A4R4G4B4, 7},
               {D3DFMT_X4R4G4B4, 7},  {D3DFMT_R8G8B8, 0},    {D3DFMT_A2R10G10B10, 0}};
  for (const auto& row : table) EXPECT_EQ(kvMovieBackbuffer::SurfaceTypeOf(row.format), row.type) << row.format;
}

// A listening socket on the loopback address: whether anything connected.
class Listener {
 public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back. If any
  // call fails, m_port stays 0, which the test checks before it relies on the listener.
  Listener() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_fd, 4) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (m_fd >= 0) close(m_fd);
  }
  int Port() const { return m_port; }
  // A connection waiting in the queue makes the listening socket readable, so nothing needs to be
  // accepted. The wait is at most one millisecond.
  bool Reached() const {
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// Whether the movie libraries are mapped into this process.
bool MovieLibrariesLoaded() {
  // Linux lists each mapped file here by path, including libraries loaded at run time.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libavformat.so") != std::string::npos) return true;
  return false;
}

// A run that plays no movie does not load the movie libraries: the first
// movie that opens does.
TEST_F(kvMovieTest, TheMovieLibrariesLoadWithTheFirstMovie) {
  // The libraries stay mapped once loaded, so the test can tell something only if no earlier test
  // in the same process opened a movie.
  if (MovieLibrariesLoaded()) GTEST_SKIP() << "a movie opened before in this process";
  ASSERT_TRUE(StartAt(640, 480));
  EXPECT_FALSE(MovieLibrariesLoaded());
  MakeColour(File("red.avi"), 32, 24, "red");
  kvMovieBackbuffer movie(File("red.avi").c_str(), 0, 0, false);
  EXPECT_TRUE(movie.IsOpened());
  EXPECT_TRUE(MovieLibrariesLoaded());
}

// Movies are local files in the containers movies come in: a playlist, a
// manifest or a session description that names addresses is not a movie,
// and nothing is fetched or bound for it.
TEST_F(kvMovieTest, OnlyLocalFilesInMovieContainersOpen) {
  Listener listener;
  ASSERT_NE(listener.Port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port());
  // All three carry the .avi ending, so a refusal has to come from the content and not from the
  // name. The listener exists first because its port is written into the texts.
  const std::pair<const char*, std::string> hostile[] = {
      {"playlist.avi", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + url + "/a.ts\n#EXT-X-ENDLIST\n"},
      {"manifest.avi",
       "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
       "mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-live:2011\">"
       "<Period><AdaptationSet mimeType=\"video/mp4\"><Representation id=\"1\" bandwidth=\"1000\">"
       "<BaseURL>" +
           url + "/v.mp4</BaseURL></Representation></AdaptationSet></Period></MPD>\n"},
      {"session.avi", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=video " +
                          std::to_string(listener.Port()) + " RTP/AVP 96\na=rtpmap:96 H264/90000\n"},
  };
  for (const auto& [name, text] : hostile) {
    TestSupport::WriteFile(m_dir / name, text);
    EXPECT_EQ(plVideo::Open(File(name).c_str(), 0), nullptr) << name;
  }
  // Checked after all three attempts, since a connection made by any of them would still be
  // waiting in the queue.
  EXPECT_FALSE(listener.Reached());

  // The containers movies come in open.
  const std::pair<const char*, const char*> containers[] = {
      {"m.avi", "ffv1"}, {"m.mkv", "ffv1"}, {"m.mp4", "mpeg4"}, {"m.ogv", "libtheora"}};
  for (const auto& [name, codec] : containers) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=red:s=64x48:r=10:d=0.3"
        " -c:v " +
        std::string(codec) + " \"" + File(name) + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    plVideo::Movie* movie = plVideo::Open(File(name).c_str(), 0);
    EXPECT_NE(movie, nullptr) << name;
    plVideo::Close(movie);
  }
}

// Motion JPEG whose pictures are all zeros: every packet is read and none
// decodes. Its header announces 2^31 - 1 frames.
void MakeUndecodable(const std::string& path, double seconds) {
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=red:s=16x16:r=25:d=" +
      std::to_string(seconds) + " -c:v mjpeg \"" + path + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The index at the end of the file repeats the 00dc tags. Taking the last idx1 as the limit
  // keeps the loop below from treating index entries as picture chunks.
  const size_t index = bytes.rfind("idx1");
  for (size_t at = 0; (at = bytes.find("00dc", at)) != std::string::npos && at < index; at += 8) {
    // A chunk is a four-byte tag, a little-endian size and then the data. The two low bytes are
    // enough for pictures of 16 x 16: bytes 0x34 0x02 give 564.
    const size_t size = static_cast<unsigned char>(bytes[at + 4]) | static_cast<unsigned char>(bytes[at + 5]) << 8;
    // The zeros replace exactly as many bytes as they cover, so all chunk sizes and offsets in the
    // file stay valid.
    bytes.replace(at + 8, size, size, '\0');
  }
  // The main header's and the stream header's frame counts.
  auto put = [&bytes](size_t at) {
    // Little-endian, so FF FF FF 7F is 2147483647, the largest count that is still positive as a
    // signed 32-bit number.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(i == 3 ? 0x7F : 0xFF);
  };
  const size_t main = bytes.find("avih");
  const size_t stream = bytes.find("strh");
  ASSERT_NE(main, std::string::npos);
  ASSERT_NE(stream, std::string::npos);
  // The 8 skips the tag and the size; the frame count lies 16 bytes into the main header and 32
  // bytes into the stream header.
  put(main + 8 + 16);
  put(stream + 8 + 32);
  TestSupport::WriteFile(path, bytes);
}

// A movie that decodes nothing ends, looping or not: at the end of its
// stream, or after a few seconds without a picture when its stream is long.
TEST_F(kvMovieTest, AMovieWithoutPicturesEnds) {
  ASSERT_TRUE(StartAt(640, 480));
  // At 25 frames a second these are 50 and 1500 packets: the short file runs out of packets, and
  // the long one has to be given up before its end.
  for (double seconds : {2.0, 60.0}) {
    for (bool loop : {false, true}) {
      SCOPED_TRACE(std::to_string(seconds) + (loop ? " s, looping" : " s"));
      MakeUndecodable(File("broken.avi"), seconds);
      kvMovieBackbuffer movie(File("broken.avi").c_str(), 0, 0, false);
      ASSERT_TRUE(movie.IsOpened());
      // Shows that the inflated count is what the movie reports, so the end cannot come from
      // reaching the last frame number.
      EXPECT_GT(plVideo::GetFrameCount(movie.GetHandle()), 1000000u);
      movie.SetLoop(loop);
      movie.SetPaused(false);
      int steps = 0;
      // Each step is a second later. The limit of 100 turns a movie that never ends into a failure
      // instead of a hang.
      for (; steps < 100 && !movie.IsFinished(); ++steps) {
        g_now += 1000000;
        movie.Step();
      }
      EXPECT_TRUE(movie.IsFinished());
      EXPECT_LE(steps, 8);
      EXPECT_EQ(plVideo::GetLastFrameNumber(movie.GetHandle()), 0u);
    }
  }
}

TEST_F(kvMovieTest, FileThatDoesNotOpenIsNeverSteppedOrDrawn) {
  ASSERT_TRUE(StartAt(640, 480));
  TestSupport::WriteFile(m_dir / "junk.avi", std::string(5000, 'j'));
  for (const char* name : {"missing.avi", "junk.avi"}) {
    SCOPED_TRACE(name);
    kvMovieFullscreenBackbuffer* movie = m_video.CreateFullscreenMovie(File(name).c_str(), "");
    // An object comes back even when the file does not open, so callers have to ask IsOpened.
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->IsOpened());
    EXPECT_EQ(movie->GetLengthMs(), 0);
    movie->SetPaused(false);
    Clear(0xFF123456);
    m_video.StepAll();
    m_video.DrawAll();
    EXPECT_FALSE(movie->IsFrameDue());
    // An unopened movie never counts as finished. Code that waits for IsFinished alone would wait
    // for ever.
    EXPECT_FALSE(movie->IsFinished());
    EXPECT_EQ(Pixel(320, 240), 0x123456u);
    m_video.DestroyMovie(movie);
  }
  EXPECT_EQ(m_video.GetMovieCount(), 0u);
}

TEST_F(kvMovieTest, EngineKeepsItsMoviesInVideoMemory) {
  ASSERT_TRUE(StartAt(640, 480));
  MakeColour(File("red.avi"), 32, 24, "red");
  EXPECT_STREQ(krMem::Instance()->GetCategoryName(krMEMCAT_VIDEO), "Video");
  // The count is compared with its value before the movies, because other allocations may already
  // be in the category.
  const u32 before = krMem::Instance()->GetCategoryCount(krMEMCAT_VIDEO);
  kvMovie* a = m_video.CreateFullscreenMovie(File("red.avi").c_str(), "");
  kvMovie* b = m_video.CreateFullscreenMovie(File("red.avi").c_str(), "");
  EXPECT_EQ(m_video.GetMovieCount(), 2u);
  EXPECT_GT(krMem::Instance()->GetCategoryCount(krMEMCAT_VIDEO), before + 2);  // movies and their frames
  m_video.DestroyMovie(a);
  // The list closes up after a removal, so the second movie is now at index 0; an index held
  // across DestroyMovie can mean another movie.
  EXPECT_EQ(m_video.GetMovie(0), b);
  m_video.DestroyMovie(a);  // not in the list any more: nothing
  EXPECT_EQ(m_video.GetMovieCount(), 1u);
  m_video.DestroyAll();
  EXPECT_EQ(m_video.GetMovieCount(), 0u);
  EXPECT_EQ(krMem::Instance()->GetCategoryCount(krMEMCAT_VIDEO), before);
}

// ---- Subtitles ----------------------------------------------------------------

std::string Line(const std::u16string& text, const char* start, const char* end) {
  // Six fields separated by tabs: a number, a field of filler, the text, another number, then
  // start and end. The 1 and the 7 come back as m_value1 and m_value4. No line ending is added, so
  // callers can try different ones.
  std::u16string line = u"1\tx\t" + text + u"\t7\t";
  for (const char* p = start; *p; ++p) line.push_back(static_cast<char16_t>(*p));
  line.push_back(u'\t');
  for (const char* p = end; *p; ++p) line.push_back(static_cast<char16_t>(*p));
  std::string out;
  for (char16_t c : line) out.append(reinterpret_cast<const char*>(&c), 2);  // little-endian units
  return out;
}

std::u16string TextAt(const kvSubtitle& subtitles, f32 time, const std::u16string& before = u"") {
  krWString text;
  // Puts the given text in place first. GetText leaves its argument alone when no entry applies,
  // so getting this text back means that nothing was found.
  std::vector<krWChar> start(before.begin(), before.end());
  start.push_back(0);
  text = start.data();
  subtitles.GetText(time, text);
  return TestSupport::U(text);
}

TEST_F(kvMovieTest, SubtitlesSpreadEvenlyInBothByteOrders) {
  // Mixes both line endings and has an empty line, which must not become a fifth entry. All times
  // are 0, so the length has to be shared out.
  const std::u16string text =
      u"1\tx\tPremi\u00e8re\t0\t0\t0\r\n2\tx\tDeuxi\u00e8me\t0\t0\t0\n\n3\tx\t\u4e09\t0\t0\t0\n4\tx\tQuatre\t0\t0\t0\n";
  struct Variant {
    const char* name;
    bool bigEndian;
    bool mark;
  } variants[] = {{"le.txt", false, true}, {"be.txt", true, true}, {"plain.txt", false, false}};
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    TestSupport::WriteFile(m_dir / v.name, TestSupport::Utf16(text, v.bigEndian, v.mark));
    kvSubtitle subtitles;
    // 10000 ms over four entries gives 2500 each. An entry gives way exactly at the next one's
    // start, while the last still holds at 10000 itself and is gone at 10001.
    ASSERT_TRUE(subtitles.Load(v.name, 10000));
    ASSERT_EQ(subtitles.GetCount(), 4u);
    const struct {
      f32 time;
      std::u16string text;
    } table[] = {{0.f, u"Premi\u00e8re"},    {2499.f, u"Premi\u00e8re"}, {2500.f, u"Deuxi\u00e8me"},
                 {4999.f, u"Deuxi\u00e8me"}, {5000.f, u"\u4e09"},        {7499.f, u"\u4e09"},
                 {7500.f, u"Quatre"},        {10000.f, u"Quatre"},       {10001.f, u"before"}};
    for (const auto& row : table) EXPECT_EQ(TextAt(subtitles, row.time, u"before"), row.text) << row.time;
    EXPECT_FLOAT_EQ(subtitles.GetEntry(3)->m_end, 10000.f);
  }
}

TEST_F(kvMovieTest, TimedSubtitlesKeepThePreviousTextBetweenEntries) {
  std::string bytes = "\xFF\xFE";
  // The length is passed explicitly because the second byte of each UTF-16 unit is zero and would
  // otherwise end the string.
  bytes += Line(u"One", "100", "1000") + std::string("\n\0", 2);
  // Blanks before either number, even a tab before the end time, must not spoil the reading.
  bytes += Line(u"Two", "  2000", " \t3000.5") + std::string("\r\0\n\0", 4);
  bytes += Line(u"", "3500", "4000") + std::string("\n\0", 2);
  // Missing fields: skipped with a log line.
  for (char c : std::string("5\tx\tshort\t9\n")) bytes.append({c, '\0'});
  // The last line has no line ending and must be read all the same.
  bytes += Line(u"Last", "", "0");
  TestSupport::WriteFile(m_dir / "timed.txt", bytes);
  LogCapture log({krLOG_WARNING});
  kvSubtitle subtitles;
  ASSERT_TRUE(subtitles.Load("timed.txt", 9000));
  EXPECT_TRUE(log.HasPart(krLOG_WARNING, "Subtitle line 4 of timed.txt skipped"));
  // The short line leaves no gap: it counts in the logged line number but not among the entries,
  // so Last has index 3.
  ASSERT_EQ(subtitles.GetCount(), 4u);
  EXPECT_EQ(subtitles.GetEntry(0)->m_value1, 1);
  EXPECT_EQ(subtitles.GetEntry(0)->m_value4, 7);
  EXPECT_FLOAT_EQ(subtitles.GetEntry(1)->m_start, 2000.f);
  EXPECT_FLOAT_EQ(subtitles.GetEntry(1)->m_end, 3000.5f);
  // An empty start reads as 0; a last end of 0 becomes the length.
  EXPECT_FLOAT_EQ(subtitles.GetEntry(3)->m_start, 0.f);
  EXPECT_FLOAT_EQ(subtitles.GetEntry(3)->m_end, 9000.f);

  EXPECT_EQ(TextAt(subtitles, 50.f), u"");  // before the first start: unchanged
  EXPECT_EQ(TextAt(subtitles, 500.f), u"One");
  EXPECT_EQ(TextAt(subtitles, 1500.f, u"One"), u"One");  // between entries
  // The end belongs to the entry, so Two still shows at exactly 3000.5.
  EXPECT_EQ(TextAt(subtitles, 3000.5f, u"One"), u"Two");
  // An entry with empty text does apply and clears what was shown, unlike a gap between entries.
  EXPECT_EQ(TextAt(subtitles, 3700.f, u"Two"), u"");
  // Last runs from 0 to 9000, yet it did not show at 50 or 1500 ms: entries are taken in file
  // order, so it appears only after those before it.
  EXPECT_EQ(TextAt(subtitles, 8000.f, u"x"), u"Last");
}

TEST_F(kvMovieTest, MissingSubtitleFileIsReported) {
  LogCapture log({krLOG_FAILED});
  kvSubtitle subtitles;
  EXPECT_FALSE(subtitles.Load("nothing.txt", 1000));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't load nothing.txt"));
  // A file holding nothing but the byte order mark has no entries, and that counts as a failed
  // load.
  TestSupport::WriteFile(m_dir / "empty.txt", "\xFE\xFF");
  EXPECT_FALSE(subtitles.Load("empty.txt", 1000));
  EXPECT_EQ(subtitles.GetCount(), 0u);
}

TEST_F(kvMovieTest, FullscreenMovieFollowsItsSubtitles) {
  ASSERT_TRUE(StartAt(640, 480));
  MakeSteps(File("steps.avi"));
  TestSupport::WriteFile(m_dir / "steps.txt", TestSupport::Utf16(u"1\tx\tA\t0\t0\t0\n2\tx\tB\t0\t0\t0\n", true, true));
  kvMovieFullscreenBackbuffer* movie = m_video.CreateFullscreenMovie(File("steps.avi").c_str(), "steps.txt");
  ASSERT_NE(movie->GetSubtitles(), nullptr);
  EXPECT_EQ(movie->GetSubtitles()->GetCount(), 2u);
  // No font is set here, so the text line has no height and sits at the bottom edge itself.
  EXPECT_EQ(movie->GetSubtitleY(), 480);
  // (640 - 100) / 2 = 270. A text wider than the screen starts at 0 rather than at a negative
  // column.
  EXPECT_EQ(movie->SubtitleXFor(100), 270);
  EXPECT_EQ(movie->SubtitleXFor(641), 0);
  movie->SetPaused(false);
  std::u16string seen;
  for (int frame = 1; frame <= 10; ++frame) {
    m_video.StepAll();
    m_video.DrawAll();
    seen += TestSupport::U(movie->GetSubtitleText());
    g_now += 100000;
  }
  // 100 to 400 ms show A (it ends at 499), 500 ms on show B.
  EXPECT_EQ(seen, u"AAAABBBBBB");

  LogCapture log({krLOG_FAILED});
  // A subtitle file that is missing is logged, but the movie is still created and plays without
  // text.
  kvMovieFullscreenBackbuffer* without = m_video.CreateFullscreenMovie(File("steps.avi").c_str(), "gone.txt");
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't load gone.txt"));
  without->SetPaused(false);
  m_video.StepAll();
  m_video.DrawAll();
  EXPECT_EQ(without->GetSubtitleText().GetLength(), 0u);
}

// The subtitle is drawn in white with the default font, centred two font
// lines above the bottom edge; the place is worked out here from the
// glyphs' own widths, and every inked pixel is white over black.
TEST_F(kvMovieTest, SubtitlesAreDrawnCentredAboveTheBottomEdge) {
  ASSERT_TRUE(StartAt(640, 480));
  kgFontDx* font = m_engine->GetFontManager()->CreateFont(WENDREL_SAMPLE_DATA "/debug.fnt", 256, 1, 3);
  ASSERT_NE(font, nullptr);
  ASSERT_GT(font->GetNominalSize(), 0);
  m_engine->SetDefaultFont(font);
  MakeSteps(File("steps.avi"));
  TestSupport::WriteFile(m_dir / "steps.txt", TestSupport::Utf16(u"1\tx\tWM\t0\t0\t0\n", true, true));
  kvMovieFullscreenBackbuffer* movie = m_video.CreateFullscreenMovie(File("steps.avi").c_str(), "steps.txt");
  ASSERT_NE(movie->GetSubtitles(), nullptr);
  int width = 0;
  for (u16 code : {u16('W'), u16('M')}) {
    const kgFontGlyph* glyph = font->FindGlyph(code);
    ASSERT_NE(glyph, nullptr);
    width += glyph->x1 - glyph->x0;
  }
  const int left = (640 - width) / 2;
  const int top = 480 - 2 * font->GetNominalSize();
  const int bottom = top + static_cast<int>(font->GetCellHeight());
  EXPECT_EQ(movie->GetSubtitleY(), top);

  Clear(0);
  movie->SetPaused(false);
  // Text is drawn by the device and not copied into the buffer like the picture, so a frame is
  // begun first.
  m_engine->BeginFrame();
  m_video.StepAll();
  m_video.DrawAll();
  int whites = 0, inked = 0, strays = 0;
  int minX = 640, maxX = -1;
  // The 64 x 48 picture is centred in rows 216 to 263. Scanning from row 300 leaves it out, so
  // everything not black here comes from the text.
  for (int y = 300; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (Pixel(x, y) == 0u) continue;
      const bool inside = x >= left && x < left + width && y >= top && y < bottom;
      if (!inside) {
        ++strays;
        continue;
      }
      // White ink blended over black by the glyph's coverage: grey only.
      const u32 p = Pixel(x, y);
      const u32 r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
      EXPECT_TRUE(r == g && g == b) << std::hex << p << " at " << std::dec << x << ", " << y;
      ++inked;
      // Thin or slanted strokes may be only partly covered, so a pixel from 0xC0 up counts as
      // white and a single one is enough.
      if (r >= 0xC0) ++whites;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
    }
  }
  EXPECT_EQ(strays, 0);
  EXPECT_GT(inked, 15);
  EXPECT_GT(whites, 0);
  // Both letters are there: ink near each end of the text's box.
  EXPECT_LT(minX, left + width / 4);
  EXPECT_GT(maxX, left + 3 * width / 4);
  // The engine lets go of the font before the fixture comes down, and no later drawing picks it
  // up.
  m_engine->SetDefaultFont(nullptr);
}

TEST_F(kvMovieTest, MovieSoundPlaysThroughTheSoundDriverAndPausesWithTheMovie) {
  ASSERT_TRUE(StartAt(640, 480));
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=gray:s=64x48:r=10:d=1 -f lavfi -i "
      "sine=frequency=440:sample_rate=22050:duration=1 -c:v ffv1 -c:a pcm_s16le -shortest \"" +
      File("talk.avi") + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  plSound::ResetMachine();
  // The output and the manual rendering are chosen before Startup, so sound is produced only when
  // the test asks for it and no sound hardware is needed.
  plSound::Machine().output = plSound::Output::Loopback;
  plSound::Machine().manualRendering = true;
  ASSERT_EQ(plSound::Startup(), 1);
  plSound::Driver* driver = plSound::OpenDigitalDriver(22050, 16, 2);
  ASSERT_NE(driver, nullptr);
  // Measures how much of the 440 Hz tone is in the mix, using the Goertzel recurrence on the left
  // channel. The result is scaled to the tone's amplitude, so a full-scale tone reads about 1.
  // Each call also renders 4096 more sample frames, about 186 ms, and so moves the mix on.
  auto toneLevel = [driver]() {
    std::vector<int16_t> out(4096 * 2);
    plSound::RenderLoopback(driver, out.data(), 4096);
    double s1 = 0, s2 = 0;
    const double k = 2 * std::cos(2 * M_PI * 440 / 22050);
    for (size_t i = 0; i < 4096; ++i) {
      const double s = out[i * 2] / 32768.0 + k * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    // Rounding can push the power slightly below zero when there is silence, and the square root
    // would then not be a number.
    return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / 4096;
  };

  // Without a driver the movie is silent; with one its sound is heard.
  kvMovieFullscreenBackbuffer* silent = m_video.CreateFullscreenMovie(File("talk.avi").c_str(), "");
  // The driver is set between the two creations, so the first movie has none and the second gets
  // this one.
  m_video.Init(driver);
  kvMovieFullscreenBackbuffer* talking = m_video.CreateFullscreenMovie(File("talk.avi").c_str(), "");
  silent->SetPaused(false);
  for (int i = 0; i < 3; ++i) {
    m_video.StepAll();
    g_now += 100000;
  }
  EXPECT_LT(toneLevel(), 0.001);
  talking->SetPaused(false);
  for (int i = 0; i < 5; ++i) {
    m_video.StepAll();
    g_now += 100000;
  }
  const double heard = toneLevel();
  EXPECT_GT(heard, 0.05) << heard;
  talking->SetPaused(true);
  m_video.StepAll();
  toneLevel();  // the mix glides to silence
  EXPECT_LT(toneLevel(), 0.001);
  // The movies go before the sound system they play through. TearDown calls DestroyAll again, by
  // then on an empty list.
  m_video.DestroyAll();
  plSound::Shutdown();
  // The machine settings are shared by the whole process, so they are put back for the tests that
  // follow.
  plSound::ResetMachine();
}

}  // namespace
