/*
 * Wraps one OpenH264 encoder for a single run of pictures. The constructor fixes the size, rate
 * and stream layout, and encode then turns each I420 picture into one MP4 sample. On the way it
 * strips start codes, diverts the parameter sets into sps_ and pps_, and puts a length before each
 * remaining NAL unit. The count in pictures_ ties the calls together, giving each picture its
 * timestamp and marking the first, so pictures must arrive in playing order.
 */
#include "export/h264_encoder.h"

#include <wels/codec_api.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace murafel {

namespace {

// A NAL unit's type from its first byte.
int nalType(const std::uint8_t* nal) { return nal[0] & 0x1F; }
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;

// A NAL unit as OpenH264 hands it out, after its start code of 3 or 4 bytes.
struct Nal {
    // Borrowed from the buffer the encoder filled, so the bytes have to be copied out before the
    // next picture is encoded.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
// Counts at most three leading zeros and then wants a 1: 00 00 00 01 67 gives skip = 3 and a unit
// starting at 67. Data without a start code comes back whole, and a bare start code gives size 0.
Nal withoutStartCode(const std::uint8_t* data, std::size_t size) {
    std::size_t skip = 0;
    while (skip < size && skip < 3 && data[skip] == 0) ++skip;
    if (skip >= 2 && skip < size && data[skip] == 1) return {data + skip + 1, size - skip - 1};
    return {data, size};
}

}  // namespace

// Since impl_ is built before the constructor's body runs, a throw from that body still comes
// through this destructor and releases the encoder.
struct H264Encoder::Impl {
    ISVCEncoder* encoder = nullptr;
    ~Impl() {
        if (encoder) {
            encoder->Uninitialize();
            WelsDestroySVCEncoder(encoder);
        }
    }
};

H264Encoder::H264Encoder(const H264Options& options)
    : impl_(std::make_unique<Impl>()), options_(options) {
    const std::string refused = "No se pudo preparar el codificador de vídeo para " +
                                std::to_string(options.width) + "×" +
                                std::to_string(options.height);
    // 4:2:0 chroma has half the luma's width and height, so an odd side has no exact chroma plane;
    // encode relies on this when it halves the stride.
    if (options.width <= 0 || options.height <= 0 || options.width % 2 || options.height % 2)
        throw VideoError(refused);
    if (WelsCreateSVCEncoder(&impl_->encoder) != 0 || !impl_->encoder) throw VideoError(refused);
    ISVCEncoder* encoder = impl_->encoder;
    // Only the variable's presence counts; its value is not read.
    int quiet = std::getenv("MURAFEL_H264_LOG") ? WELS_LOG_DEBUG : WELS_LOG_QUIET;
    encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);

    SEncParamExt param;
    // Fills the whole structure, so it has to run before the assignments below or it would undo
    // them.
    encoder->GetDefaultParams(&param);
    param.iUsageType = CAMERA_VIDEO_REAL_TIME;
    param.iPicWidth = options.width;
    param.iPicHeight = options.height;
    param.iTargetBitrate = options.bitRate;
    param.iMaxBitrate = UNSPECIFIED_BIT_RATE;
    param.iRCMode = RC_BITRATE_MODE;
    param.fMaxFrameRate = static_cast<float>(options.fps);
    param.iTemporalLayerNum = 1;
    param.iSpatialLayerNum = 1;
    param.iComplexityMode = MEDIUM_COMPLEXITY;
    // One IDR at the start; the loop is closed because nothing comes before it.
    param.uiIntraPeriod = 0;
    // Detection could insert another IDR at an abrupt change, breaking the single run.
    param.bEnableSceneChangeDetect = false;
    param.iNumRefFrame = 1;
    // encode keeps just the first SPS and PPS, so every later slice must go on referring to the
    // same ids.
    param.eSpsPpsIdStrategy = CONSTANT_ID;
    // encode copies whatever is not an SPS or PPS into the sample, so prefix and SEI units are
    // turned off here at the source.
    param.bPrefixNalAddingCtrl = false;
    param.bEnableSSEI = false;
    param.bSimulcastAVC = false;
    param.iPaddingFlag = 0;
    param.iEntropyCodingModeFlag = 1;  // CABAC: Main profile, a tenth smaller than CAVLC
    // Every picture is kept: a dropped one would be a hole in the loop.
    param.bEnableFrameSkip = false;
    param.bEnableDenoise = false;
    param.bEnableBackgroundDetection = true;
    param.bEnableAdaptiveQuant = true;
    param.bEnableFrameCroppingFlag = true;
    param.bEnableLongTermReference = false;
    param.iLoopFilterDisableIdc = 0;
    // Also the slice count below, one slice per thread: 0 becomes 1, and 40 becomes 16.
    param.iMultipleThreadIdc = static_cast<unsigned short>(std::clamp(options.threads, 1, 16));
    param.bUseLoadBalancing = false;  // the same bytes on every run

    // The only spatial layer carries the whole picture, so its size, frame rate and bit rate
    // repeat those set above and must change with them.
    SSpatialLayerConfig& layer = param.sSpatialLayers[0];
    layer.iVideoWidth = options.width;
    layer.iVideoHeight = options.height;
    layer.fFrameRate = static_cast<float>(options.fps);
    layer.iSpatialBitrate = options.bitRate;
    layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
    layer.uiProfileIdc = PRO_MAIN;
    layer.uiLevelIdc = LEVEL_UNKNOWN;  // the smallest level the size and rate need
    layer.sSliceArgument.uiSliceMode =
        param.iMultipleThreadIdc > 1 ? SM_FIXEDSLCNUM_SLICE : SM_SINGLE_SLICE;
    layer.sSliceArgument.uiSliceNum = param.iMultipleThreadIdc;
    layer.bVideoSignalTypePresent = true;
    layer.uiVideoFormat = 5;  // unspecified
    layer.bFullRange = false;
    layer.bColorDescriptionPresent = true;
    layer.uiColorPrimaries = 1;           // BT.709
    layer.uiTransferCharacteristics = 1;  // BT.709
    layer.uiColorMatrix = 1;              // BT.709
    layer.bAspectRatioPresent = true;
    layer.eAspectRatio = ASP_1x1;

    if (encoder->InitializeExt(&param) != 0) throw VideoError(refused);
    int format = videoFormatI420;
    encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
}

H264Encoder::~H264Encoder() = default;

// Checks the size, lends the planes to OpenH264 without copying, then repacks its output. A throw
// leaves pictures_ as it was.
H264Sample H264Encoder::encode(const Yuv420& picture) {
    if (picture.width != options_.width || picture.height != options_.height)
        throw VideoError("El fotograma " + std::to_string(pictures_) + " mide " +
                         std::to_string(picture.width) + "×" + std::to_string(picture.height) +
                         " y se esperaba " + std::to_string(options_.width) + "×" +
                         std::to_string(options_.height));
    SSourcePicture source;
    std::memset(&source, 0, sizeof source);
    source.iColorFormat = videoFormatI420;
    source.iPicWidth = picture.width;
    source.iPicHeight = picture.height;
    // The strides equal the plane widths, so rows must be packed without padding: 1920 for luma
    // means 960 for each chroma plane.
    source.iStride[0] = picture.width;
    source.iStride[1] = source.iStride[2] = picture.width / 2;
    // OpenH264 reads the planes; it never writes them.
    source.pData[0] = const_cast<std::uint8_t*>(picture.y.data());
    source.pData[1] = const_cast<std::uint8_t*>(picture.u.data());
    source.pData[2] = const_cast<std::uint8_t*>(picture.v.data());
    // Computed from the index instead of adding a rounded step, so rounding never accumulates: at
    // 30 fps the times are 0, 33, 67, 100 ms.
    source.uiTimeStamp = static_cast<long long>(std::llround(pictures_ * 1000.0 / options_.fps));

    SFrameBSInfo info;
    std::memset(&info, 0, sizeof info);
    if (impl_->encoder->EncodeFrame(&source, &info) != cmResultSuccess ||
        info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid)
        throw VideoError("El codificador de vídeo falló en el fotograma " +
                         std::to_string(pictures_));
    H264Sample sample;
    sample.key = info.eFrameType == videoFrameTypeIDR;
    for (int l = 0; l < info.iLayerNum; ++l) {
        const SLayerBSInfo& layerInfo = info.sLayerInfo[l];
        const std::uint8_t* at = layerInfo.pBsBuf;
        for (int n = 0; n < layerInfo.iNalCount; ++n) {
            // Units lie back to back in the layer's buffer and this length includes the start
            // code, so the cursor advances by the whole length, not by the stripped one.
            const auto whole = static_cast<std::size_t>(layerInfo.pNalLengthInByte[n]);
            const Nal nal = withoutStartCode(at, whole);
            at += whole;
            if (nal.size == 0) continue;
            const int type = nalType(nal.data);
            if (type == kNalSps || type == kNalPps) {
                // The first set of each kind wins; repeats are dropped, as the MP4 header stores
                // them once.
                auto& keep = type == kNalSps ? sps_ : pps_;
                if (keep.empty()) keep.assign(nal.data, nal.data + nal.size);
                continue;
            }
            const auto length = static_cast<std::uint32_t>(nal.size);
            // Most significant byte first: a unit of 700 bytes gets 00 00 02 BC.
            const std::uint8_t prefix[4] = {std::uint8_t(length >> 24), std::uint8_t(length >> 16),
                                            std::uint8_t(length >> 8), std::uint8_t(length)};
            sample.data.insert(sample.data.end(), prefix, prefix + 4);
            sample.data.insert(sample.data.end(), nal.data, nal.data + nal.size);
        }
    }
    // Without an IDR and both parameter sets the run could not be decoded from its start, so this
    // is checked before the picture is counted.
    if (pictures_ == 0 && (!sample.key || sps_.empty() || pps_.empty()))
        throw VideoError("El codificador de vídeo no empezó por un fotograma clave");
    ++pictures_;
    return sample;
}

}  // namespace murafel
