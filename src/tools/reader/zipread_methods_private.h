// The compression methods the reader knows, one row each: its number, its name in
// pkunzip's listing (at most 6 characters), its name in pkzip -v, its decoder (none for
// stored members, which zipread_data.cpp copies; deflated members it inflates whole
// when they are small enough, else with this one) and whether the
// self-extractor carries it. A new method is a row here and its decode_NAME.cpp.
//
// Each reader of the rows defines ZIPREAD_METHOD(number, column, full, decoder, in_sfx)
// and includes this file: the names (zipread_methods.cpp), so that a program that only
// lists links no decoder; the decoders (zipread_decode.cpp); and the self-extractor's
// reader build (kelva_reader_sfx in src/tools/reader/CMakeLists.txt), which leaves out
// decode_NAME.cpp for each row whose decoder decode_NAME it does not carry.
// No include guard: it is included once per expansion.
ZIPREAD_METHOD(0, "Stored", "Stored", nullptr, true)
ZIPREAD_METHOD(8, "Defl", "Deflate", decode_inflate, true)
ZIPREAD_METHOD(9, "Defl64", "Defl64", decode_deflate64, true)
ZIPREAD_METHOD(12, "BZip2", "BZip2", decode_bzip2, true)
ZIPREAD_METHOD(14, "LZMA", "LZMA", decode_lzma, true)
ZIPREAD_METHOD(93, "Zstd", "Zstd", decode_zstd, false)
ZIPREAD_METHOD(95, "XZ", "XZ", decode_xz, true)
ZIPREAD_METHOD(98, "PPMd", "PPMd", decode_ppmd, false)
