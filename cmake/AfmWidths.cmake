# Glyph widths of the PDF writer's core fonts, read from the metric-compatible
# URW base 35 AFM files: one table of 256 widths (thousandths of the font
# size) per font, written as a C++ initializer list.
#   cmake -DAFM_DIR=<folder> -DOUT=<file> -P AfmWidths.cmake
# Text fonts are indexed by Windows-1250 code (by glyph name); Symbol and
# ZapfDingbats by their own codes.

set(_ascii space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft
  parenright asterisk plus comma hyphen period slash zero one two three four five six seven
  eight nine colon semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R
  S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore grave a b c d e f g
  h i j k l m n o p q r s t u v w x y z braceleft bar braceright asciitilde .notdef)
set(_high Euro .notdef quotesinglbase .notdef quotedblbase ellipsis dagger daggerdbl .notdef perthousand Scaron guilsinglleft Sacute Tcaron Zcaron Zacute .notdef quoteleft quoteright quotedblleft quotedblright bullet endash emdash .notdef trademark scaron guilsinglright sacute tcaron zcaron zacute space caron breve Lslash currency Aogonek brokenbar section dieresis copyright Scedilla guillemotleft logicalnot hyphen registered Zdotaccent degree plusminus ogonek lslash acute mu paragraph periodcentered cedilla aogonek scedilla guillemotright Lcaron hungarumlaut lcaron zdotaccent Racute Aacute Acircumflex Abreve Adieresis Lacute Cacute Ccedilla Ccaron Eacute Eogonek Edieresis Ecaron Iacute Icircumflex Dcaron Dcroat Nacute Ncaron Oacute Ocircumflex Ohungarumlaut Odieresis multiply Rcaron Uring Uacute Uhungarumlaut Udieresis Yacute Tcommaaccent germandbls racute aacute acircumflex abreve adieresis lacute cacute ccedilla ccaron eacute eogonek edieresis ecaron iacute icircumflex dcaron dcroat nacute ncaron oacute ocircumflex ohungarumlaut odieresis divide rcaron uring uacute uhungarumlaut udieresis yacute tcommaaccent dotaccent )
set(_cp1250 ${_ascii} ${_high})

set(_fonts
  "Courier:NimbusMonoPS-Regular:name"
  "Helvetica:NimbusSans-Regular:name" "Helvetica-Bold:NimbusSans-Bold:name"
  "Helvetica-Oblique:NimbusSans-Italic:name" "Helvetica-BoldOblique:NimbusSans-BoldItalic:name"
  "Times-Roman:NimbusRoman-Regular:name" "Times-Bold:NimbusRoman-Bold:name"
  "Times-Italic:NimbusRoman-Italic:name" "Times-BoldItalic:NimbusRoman-BoldItalic:name"
  "Symbol:StandardSymbolsPS:code" "ZapfDingbats:D050000L:code")

set(_out "// Generated from the URW base 35 AFM files by cmake/AfmWidths.cmake.\n")
string(APPEND _out "static const unsigned short JpdfCharWidths[11][256] = {\n")
foreach(_f IN LISTS _fonts)
  string(REPLACE ":" ";" _parts "${_f}")
  list(GET _parts 0 _ps)
  list(GET _parts 1 _file)
  list(GET _parts 2 _by)
  set(_path "${AFM_DIR}/${_file}.afm")
  if(NOT EXISTS "${_path}")
    message(FATAL_ERROR "Missing ${_path} (fonts-urw-base35, scripts/install-deps)")
  endif()
  file(STRINGS "${_path}" _lines REGEX "^C -?[0-9]+ ; WX [0-9]+ ; N [^ ]+ ;")
  foreach(_l IN LISTS _lines)
    string(REGEX MATCH "^C (-?[0-9]+) ; WX ([0-9]+) ; N ([^ ]+) ;" _m "${_l}")
    set(_W_${CMAKE_MATCH_3} ${CMAKE_MATCH_2})
    if(NOT CMAKE_MATCH_1 STREQUAL "-1")
      set(_C_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(_space ${_W_space})
  set(_row "")
  foreach(_code RANGE 0 255)
    set(_w "")
    if(_by STREQUAL "name")
      if(_code LESS 32)
        set(_w ${_space})
      else()
        math(EXPR _i "${_code} - 32")
        list(GET _cp1250 ${_i} _name)
        if(DEFINED _W_${_name} AND NOT _name STREQUAL ".notdef")
          set(_w ${_W_${_name}})
        else()
          set(_w ${_space})
        endif()
      endif()
    else()
      if(DEFINED _C_${_code})
        set(_w ${_C_${_code}})
      elseif(_code LESS 32 AND _ps STREQUAL "Symbol")
        set(_w ${_space})
      else()
        set(_w 0)
      endif()
    endif()
    string(APPEND _row "${_w},")
  endforeach()
  string(APPEND _out "{${_row}}, // ${_ps}\n")
  # The next font starts from nothing.
  get_cmake_property(_vars VARIABLES)
  foreach(_v IN LISTS _vars)
    if(_v MATCHES "^_[WC]_")
      unset(${_v})
    endif()
  endforeach()
endforeach()
string(APPEND _out "};\n\n// Glyph names of the Windows-1250 codes 128 to 255.\n")
string(APPEND _out "static const char *const Cp1250GlyphNames[128] = {\n")
foreach(_n IN LISTS _high)
  string(APPEND _out "\"${_n}\",")
endforeach()
string(APPEND _out "\n};\n")
file(WRITE "${OUT}.tmp" "${_out}")
file(RENAME "${OUT}.tmp" "${OUT}")
