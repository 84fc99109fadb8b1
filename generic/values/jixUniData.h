/*
 * jixUniData.h --
 *
 *	The compiled-in character tables shared by jixUtf.cpp and the generated
 *	jixUniData.cpp. A code point's group word is found in three steps:
 *	page map (code point >> 5), group map ((page << 5) | (code point &
 *	0x1F)), group table. See gen_unidata.py for the word's layout.
 */

#ifndef JIX_UNI_DATA_H
#define JIX_UNI_DATA_H

#include <stdint.h>

#define JIX_UNI_PAGE_MAP_SIZE 2048

extern const unsigned char jixUniPageMap[JIX_UNI_PAGE_MAP_SIZE];
extern const unsigned char jixUniGroupMap[];
extern const uint32_t jixUniGroups[];

#endif /* JIX_UNI_DATA_H */
