#include "rex/ui/imgui_lists_drawer.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace rex::ui {
namespace {

constexpr int kCanvas = 2048;
constexpr int kTextureRows = 4096;
// Far enough down that a full-canvas triangle's texture stepping passes 32
// bits; where it wraps to, row 28, is still inside the texture, so the fault
// shows as a colour instead of a read outside.
constexpr int kWhiteRow = 3100;

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

// One column of red texels with a single white one far down.
std::unique_ptr<SDL_Texture, TextureDeleter> MakeColumn(SDL_Renderer* renderer) {
  std::vector<std::uint32_t> texels(kTextureRows, 0xff0000ffu);  // R, G, B, A in memory
  texels[kWhiteRow] = 0xffffffffu;
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STATIC, 1, kTextureRows);
  SDL_UpdateTexture(texture, nullptr, texels.data(), 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  return std::unique_ptr<SDL_Texture, TextureDeleter>(texture);
}

class ImGuiFrame {
 public:
  ImGuiFrame() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kCanvas, kCanvas);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    ImGui::NewFrame();
  }
  ~ImGuiFrame() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
  }
  ImGuiFrame(const ImGuiFrame&) = delete;
  ImGuiFrame& operator=(const ImGuiFrame&) = delete;

  const ImDrawData& Render() {
    ImGui::Render();
    return *ImGui::GetDrawData();
  }

 private:
  ImGuiContext* previous_;
  ImGuiContext* context_;
};

TEST(ImGuiListsDrawer, LargeTrianglesFarDownTheirTextureCoverEveryPixelOnceWithTheirTexel) {
  std::unique_ptr<SDL_Surface, SurfaceDeleter> canvas(
      SDL_CreateRGBSurfaceWithFormat(0, kCanvas, kCanvas, 32, SDL_PIXELFORMAT_RGBA32));
  ASSERT_NE(canvas, nullptr) << SDL_GetError();
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(SDL_CreateSoftwareRenderer(canvas.get()));
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer.get());
  const auto column = MakeColumn(renderer.get());

  ImGuiFrame frame;
  // Two triangles of their own vertices (SDL would draw a quad of shared ones as
  // a rectangle copy), each sampling the one texel, as ImGui's shapes sample the
  // atlas's white pixel.
  const ImVec2 texel(0.5f, (kWhiteRow + 0.5f) / kTextureRows);
  const ImVec2 corners[] = {ImVec2(0, 0),       ImVec2(kCanvas, 0),       ImVec2(0, kCanvas),
                            ImVec2(kCanvas, 0), ImVec2(kCanvas, kCanvas), ImVec2(0, kCanvas)};
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->PushTextureID(column.get());
  list->PrimReserve(6, 6);
  for (const ImVec2& corner : corners) {
    list->PrimWriteIdx(static_cast<ImDrawIdx>(list->_VtxCurrentIdx));
    list->PrimWriteVtx(corner, texel, IM_COL32(255, 255, 255, 128));
  }
  list->PopTextureID();
  DrawImGuiLists(renderer.get(), frame.Render());
  SDL_RenderFlush(renderer.get());

  // Half-white over black everywhere: red would be the wrapped row, black a
  // gap between the pieces, a lighter grey a pixel drawn twice.
  const auto* pixels = static_cast<const std::uint8_t*>(canvas->pixels);
  const std::uint8_t* first = pixels;
  EXPECT_NEAR(first[0], 128, 2);
  EXPECT_EQ(first[0], first[1]);
  EXPECT_EQ(first[0], first[2]);
  int unlike = 0;
  for (int y = 0; y < kCanvas; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * canvas->pitch;
    for (int x = 0; x < kCanvas; ++x) {
      const std::uint8_t* pixel = row + 4 * x;
      if (pixel[0] != first[0] || pixel[1] != first[1] || pixel[2] != first[2]) {
        if (++unlike == 1) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int{pixel[0]} << ","
                        << int{pixel[1]} << "," << int{pixel[2]};
        }
      }
    }
  }
  EXPECT_EQ(unlike, 0);
}

}  // namespace
}  // namespace rex::ui
