// Picture files through the Windows Imaging Component.
// windows.h comes first: the COM and imaging headers build on it.
#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>

#include "portal/file_replace.h"
#include "portal/picture_files.h"

namespace brightkins::portal {
namespace {

namespace fs = std::filesystem;

// Holds one COM reference and releases it when it goes.
template <typename Interface>
class ComRef {
 public:
  // Copying is deleted below because two holders of one pointer would release the same reference
  // twice.
  ComRef() = default;
  ~ComRef() {
    if (pointer_ != nullptr) {
      pointer_->Release();
    }
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  // The called function stores a reference that is already counted, and the old pointer is
  // overwritten without a Release, so pass this only from a holder that is still empty.
  Interface** out() { return &pointer_; }
  void** out_void() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// COM for the calling thread, for the length of one call.
class ComScope {
 public:
  // A thread that already uses COM in another threading mode makes this call fail, yet COM stays
  // usable there. Only a successful call, including one that finds COM already initialised, has to
  // be balanced by CoUninitialize.
  ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComScope() {
    if (initialised_) {
      CoUninitialize();
    }
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialised_;
};

// COM must be initialised on the calling thread, so each caller keeps a ComScope alive around this
// call and around the use of the factory.
bool CreateFactory(ComRef<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, factory.out_void()));
}

// WIC takes a stride and a buffer size of 32 bits.
bool FitsTheEncoder(std::int32_t width, std::int32_t height) {
  // The row is checked before the product, which keeps the 64-bit multiplication from overflowing.
  // A picture of 32768 x 32768 needs 4,294,967,296 bytes, one more than UINT_MAX, and is refused.
  const long long row = 4LL * width;
  return row <= UINT_MAX && row * height <= UINT_MAX;
}

std::vector<std::uint8_t> BgraFromRgba(std::int32_t width, std::int32_t height,
                                       const std::uint8_t* rgba) {
  std::vector<std::uint8_t> bgra(rgba, rgba + std::size_t{4} * width * height);
  // Red and blue trade places in each pixel while green and alpha stay: 10 20 30 FF becomes 30 20
  // 10 FF. The caller's pixels are left unchanged because the swap works on a copy.
  for (std::size_t pixel = 0; pixel < bgra.size(); pixel += 4) {
    std::swap(bgra[pixel], bgra[pixel + 2]);
  }
  return bgra;
}

// The bytes written into a stream on global memory.
std::optional<std::string> StreamBytes(IStream* stream) {
  STATSTG state{};
  // This handle still belongs to the stream, so it is not freed here, and the bytes have to be
  // copied out before the stream is released.
  HGLOBAL memory = nullptr;
  if (FAILED(stream->Stat(&state, STATFLAG_NONAME)) ||
      FAILED(GetHGlobalFromStream(stream, &memory))) {
    return std::nullopt;
  }
  const void* bytes = GlobalLock(memory);
  if (bytes == nullptr) {
    return std::nullopt;
  }
  // The length comes from Stat because the global memory block can be larger than the data written
  // into the stream.
  std::string copy(static_cast<const char*>(bytes),
                   static_cast<std::size_t>(state.cbSize.QuadPart));
  GlobalUnlock(memory);
  return copy;
}

// Encodes into memory: the file itself is written by the one file-replace helper.
bool EncodePngInto(IStream* stream, std::int32_t width, std::int32_t height,
                   std::vector<std::uint8_t>& bgra) {
  // WIC expects these steps in order: the encoder gets its stream, the frame is created and
  // initialised, then size and pixel format are set before any pixels are written.
  ComRef<IWICImagingFactory> factory;
  ComRef<IWICBitmapEncoder> encoder;
  ComRef<IWICBitmapFrameEncode> frame;
  if (!CreateFactory(factory) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)))) {
    return false;
  }
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  // SetPixelFormat may succeed and still put a different format into the variable. Writing BGRA
  // bytes under another format would garble the picture, so a changed format counts as a failure.
  if (FAILED(frame->SetPixelFormat(&format)) ||
      !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
    return false;
  }
  const UINT stride = static_cast<UINT>(width) * 4;
  // The frame is committed before the encoder; the PNG data in the stream is complete only after
  // both commits.
  return SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), stride,
                                      static_cast<UINT>(bgra.size()), bgra.data())) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

std::optional<std::string> EncodePng(std::int32_t width, std::int32_t height,
                                     std::vector<std::uint8_t>& bgra) {
  ComRef<IStream> stream;
  // TRUE makes the stream free its global memory on its last release. The factory, encoder and
  // frame are gone once EncodePngInto returns, before the bytes are copied out.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      !EncodePngInto(stream.get(), width, height, bgra)) {
    return std::nullopt;
  }
  return StreamBytes(stream.get());
}

// Failed decodes return through here, so the caller never sees a size or pixels left from an
// earlier picture.
bool Refuse(std::uint32_t& width, std::uint32_t& height, std::vector<std::uint8_t>& pixels) {
  width = 0;
  height = 0;
  pixels.clear();
  return false;
}

// The decoder's first frame, converted to RGBA.
bool ReadFirstFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, std::uint32_t& width,
                    std::uint32_t& height, std::vector<std::uint8_t>& pixels) {
  ComRef<IWICBitmapFrameDecode> frame;
  ComRef<IWICFormatConverter> converter;
  UINT frame_width = 0;
  UINT frame_height = 0;
  if (FAILED(decoder->GetFrame(0, frame.out())) ||
      FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&frame_width, &frame_height))) {
    return Refuse(width, height, pixels);
  }
  // The size is checked before any pixel memory is taken. The largest buffer is therefore 4096 x
  // 4096 x 4 = 67,108,864 bytes, which also fits the 32-bit size given to CopyPixels.
  if (frame_width < 1 || frame_height < 1 || frame_width > kMaxPictureSide ||
      frame_height > kMaxPictureSide) {
    return Refuse(width, height, pixels);
  }
  pixels.resize(std::size_t{frame_width} * frame_height * 4);
  // WIC does much of the decoding only when pixels are requested, so damaged picture data may
  // first show up as a failure here. The width and height are set only after the copy succeeds.
  if (FAILED(converter->CopyPixels(nullptr, frame_width * 4, static_cast<UINT>(pixels.size()),
                                   pixels.data()))) {
    return Refuse(width, height, pixels);
  }
  width = frame_width;
  height = frame_height;
  return true;
}

}  // namespace

bool SavePng(const fs::path& target, std::int32_t width, std::int32_t height,
             const std::uint8_t* rgba, std::string* why) {
  const auto not_encoded = [why] {
    if (why != nullptr) {
      *why = "the picture cannot be encoded as PNG";
    }
    return false;
  };
  if (rgba == nullptr || width < 1 || height < 1 || !FitsTheEncoder(width, height)) {
    return not_encoded();
  }
  std::vector<std::uint8_t> bgra = BgraFromRgba(width, height, rgba);
  std::optional<std::string> png;
  {
    // This block ends COM use before the file is written; the COM references inside EncodePng are
    // already released by then.
    const ComScope com;
    png = EncodePng(width, height, bgra);
  }
  if (!png) {
    return not_encoded();
  }
  return portal::ReplaceFileAtomically(target, *png, why);
}

bool LoadImageRgba(const fs::path& source, std::uint32_t& width, std::uint32_t& height,
                   std::vector<std::uint8_t>& pixels) {
  // Declared first so that it is destroyed last: the factory and decoder must be released before
  // COM is shut down for the thread.
  const ComScope com;
  ComRef<IWICImagingFactory> factory;
  ComRef<IWICBitmapDecoder> decoder;
  if (!CreateFactory(factory) ||
      FAILED(factory->CreateDecoderFromFilename(source.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, decoder.out()))) {
    return Refuse(width, height, pixels);
  }
  return ReadFirstFrame(factory.get(), decoder.get(), width, height, pixels);
}

bool DecodeImageRgba(std::span<const std::uint8_t> bytes, std::uint32_t& width,
                     std::uint32_t& height, std::vector<std::uint8_t>& pixels) {
  if (bytes.empty() || bytes.size() > UINT_MAX) {
    return Refuse(width, height, pixels);
  }
  const ComScope com;
  ComRef<IWICImagingFactory> factory;
  // The stream refers to the caller's bytes without copying them, so they must stay valid until
  // decoding ends. Being declared before the decoder, it is also released after it.
  ComRef<IWICStream> stream;
  ComRef<IWICBitmapDecoder> decoder;
  // The stream only reads the bytes, whatever its signature says.
  if (!CreateFactory(factory) || FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out()))) {
    return Refuse(width, height, pixels);
  }
  return ReadFirstFrame(factory.get(), decoder.get(), width, height, pixels);
}

}  // namespace brightkins::portal
