#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

// The library reports errors by calling the error manager's exit, which jumps back to the engine
// function that set it up; the frames in between hold no objects with destructors.

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kComponents = 3;
// The largest side a JPEG can have.
constexpr uint32 kMaxSide = 65500;

struct ErrorManager
{
    jpeg_error_mgr oLibrary;
    std::jmp_buf oJump;
};

[[noreturn]] void ErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->oJump, 1);
}

// Malformed data is a result, not a message.
void OutputMessage(j_common_ptr) {}

jpeg_error_mgr* InitErrors(ErrorManager& errors)
{
    jpeg_std_error(&errors.oLibrary);
    errors.oLibrary.error_exit = &ErrorExit;
    errors.oLibrary.output_message = &OutputMessage;
    return &errors.oLibrary;
}

// The whole compressed block is the input from the start. When the library wants more than the
// block holds, an end-of-image marker ends the image and the data is marked as cut short.
struct MemorySource
{
    jpeg_source_mgr oLibrary;
    bool bExhausted;
};

constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info)
{
    MemorySource* source = reinterpret_cast<MemorySource*>(info->src);
    source->bExhausted = true;
    source->oLibrary.next_input_byte = kEndOfImage;
    source->oLibrary.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    if (count <= 0)
        return;
    const std::size_t skipped = std::size_t(count) < source->bytes_in_buffer ? std::size_t(count) : source->bytes_in_buffer;
    source->next_input_byte += skipped;
    source->bytes_in_buffer -= skipped;
}

boolean ResyncToRestart(j_decompress_ptr, int) { return TRUE; }

void InitMemorySource(jpeg_decompress_struct& info, MemorySource& source, const uint8* data, uint32 size)
{
    source.oLibrary.next_input_byte = data;
    source.oLibrary.bytes_in_buffer = size;
    source.oLibrary.init_source = &InitSource;
    source.oLibrary.fill_input_buffer = &FillInputBuffer;
    source.oLibrary.skip_input_data = &SkipInputData;
    source.oLibrary.resync_to_restart = &ResyncToRestart;
    source.oLibrary.term_source = &TermSource;
    source.bExhausted = false;
    info.src = &source.oLibrary;
}

// The caller's buffer is the whole output: a full buffer is an error, never a suspension.
struct MemoryDestination
{
    jpeg_destination_mgr oLibrary;
    uint8* pStart;
    uint32 iCapacity;
};

void InitDestination(j_compress_ptr info)
{
    MemoryDestination* destination = reinterpret_cast<MemoryDestination*>(info->dest);
    destination->oLibrary.next_output_byte = destination->pStart;
    destination->oLibrary.free_in_buffer = destination->iCapacity;
}

boolean EmptyOutputBuffer(j_compress_ptr info)
{
    ERREXIT(info, JERR_BUFFER_SIZE);
    return FALSE;
}

void TermDestination(j_compress_ptr) {}

// What a decode needs beyond the library's frame: kept by the caller, so it survives an error exit.
struct DecodeJob
{
    const uint8* pData;
    uint32 iSize;
    uint32 iTargetWidth;
    uint32 iTargetHeight;
    uint8* pDestination;
    uint8* pScratch;
    uint64 iScratchSize;
};

// Rows asked for in one call: a whole row of 16-line blocks, so the library hands over each block
// row in one go.
constexpr uint32 kRowsPerRead = 16;

// Reads every scanline, the top one into the last row; false as soon as the data ran out, since
// the library would only invent the rest.
bool ReadRows(jpeg_decompress_struct& info, const MemorySource& source, uint8* pixels)
{
    const uint64 rowBytes = uint64(info.output_width) * kComponents;
    JSAMPROW rows[kRowsPerRead];
    while (info.output_scanline < info.output_height)
    {
        const uint32 first = info.output_scanline, left = info.output_height - first;
        const uint32 count = left < kRowsPerRead ? left : kRowsPerRead;
        for (uint32 i = 0; i < count; ++i)
            rows[i] = pixels + (info.output_height - 1 - first - i) * rowBytes;
        if (jpeg_read_scanlines(&info, rows, count) == 0 || source.bExhausted)
            return false;
    }
    return true;
}

// Sets up a decompression object over the memory source and runs `body` on it; a library error
// anywhere in `body` lands here and fails. `body` must hold no objects with destructors.
template <typename Body>
bool WithDecompressor(const uint8* data, uint32 size, Body body)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    MemorySource source;
    info.err = InitErrors(errors);
    if (setjmp(errors.oJump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    InitMemorySource(info, source, data, size);
    const bool result = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && !source.bExhausted && body(info, source);
    jpeg_destroy_decompress(&info);
    return result;
}

bool RunDecode(DecodeJob& job)
{
    return WithDecompressor(job.pData, job.iSize, [&job](jpeg_decompress_struct& info, const MemorySource& source) {
        // Greyscale images come out as R,G,B too; a layout the library cannot turn into R,G,B fails.
        info.out_color_space = JCS_RGB;
        jpeg_calc_output_dimensions(&info);
        const uint32 width = info.output_width, height = info.output_height;
        const bool direct = width == job.iTargetWidth && height == job.iTargetHeight;
        if (!ImageUtils::GetImageSize(width, height, kComponents))
            return false;
        if (!direct)
        {
            job.iScratchSize = ImageUtils::GetImageSize(width, height, kComponents);
            job.pScratch = ImageUtils::AllocateScratch(job.iScratchSize);
            if (!job.pScratch)
                return false;
        }
        jpeg_start_decompress(&info);
        if (info.output_components != int(kComponents))
            return false;
        if (!ReadRows(info, source, direct ? job.pDestination : job.pScratch))
            return false;
        jpeg_finish_decompress(&info);
        if (!direct)
            ImageUtils::Resize(width, height, kComponents, job.pScratch, job.iTargetWidth, job.iTargetHeight, job.pDestination);
        return true;
    });
}

bool RunHeader(const uint8* data, uint32 size, uint32& width, uint32& height)
{
    return WithDecompressor(data, size, [&width, &height](jpeg_decompress_struct& info, const MemorySource&) {
        width = info.image_width;
        height = info.image_height;
        return info.jpeg_color_space == JCS_RGB || info.jpeg_color_space == JCS_YCbCr;
    });
}

bool RunEncode(uint32 width, uint32 height, const uint8* source, MemoryDestination& destination, int32 quality)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = InitErrors(errors);
    if (setjmp(errors.oJump))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination.oLibrary.init_destination = &InitDestination;
    destination.oLibrary.empty_output_buffer = &EmptyOutputBuffer;
    destination.oLibrary.term_destination = &TermDestination;
    info.dest = &destination.oLibrary;
    info.image_width = width;
    info.image_height = height;
    info.input_components = kComponents;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const uint64 rowBytes = uint64(width) * kComponents;
    while (info.next_scanline < height)
    {
        // The library only reads the rows it is given.
        JSAMPROW row = const_cast<uint8*>(source + (height - 1 - info.next_scanline) * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
}

bool ImageUtils::ReadJPGHeader(const uint8* data, uint32 size, uint32& width, uint32& height)
{
    return data && size && RunHeader(data, size, width, height);
}

bool ImageUtils::DecodeJPG(const uint8* data, uint32 size, uint32 targetWidth, uint32 targetHeight, uint8* destination)
{
    const uint64 targetSize = GetImageSize(targetWidth, targetHeight, kComponents);
    if (!data || !size || !destination || !targetSize)
        return false;
    DecodeJob job{data, size, targetWidth, targetHeight, destination, nullptr, 0};
    const bool decoded = RunDecode(job);
    FreeScratch(job.pScratch, job.iScratchSize);
    // A failed decode leaves no half-written or stale pixels behind.
    if (!decoded)
        std::memset(destination, 0, targetSize);
    return decoded;
}

bool ImageUtils::EncodeJPG(uint32 width, uint32 height, uint32 bytesPerPixel, const uint8* source, uint8* destination, uint32& size, int32 quality)
{
    if (!source || bytesPerPixel != kComponents || !destination || !size || !width || !height || width > kMaxSide || height > kMaxSide)
        return false;
    MemoryDestination memory{{}, destination, size};
    if (!RunEncode(width, height, source, memory, quality))
        return false;
    size = uint32(memory.iCapacity - memory.oLibrary.free_in_buffer);
    return true;
}
}
