tavrin_benchmark(DoublePressLateness DEPENDS TavrinKeyboard PlatformFakes Qt6::Core)
