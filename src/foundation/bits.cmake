# Bit streams: block readers and the bit/packed-block writer.
list(APPEND FOUNDATION_SOURCES
  bits.cpp
)
