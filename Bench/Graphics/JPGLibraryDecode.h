#pragma once

// The JPEG library's own reading loop, as a program without the engine would write it: the baseline
// of the engine's JPEG decoding and of its texture loads.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace Quorin::Bench
{
// Decodes `size` bytes into R,G,B rows of `rowBytes`, the bottom row first as GL takes them.
inline void DecodeWithLibrary(const uint8_t* data, size_t size, uint8_t* pixels, size_t rowBytes)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels + size_t(info.output_height - 1 - info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}
}
