tavrin_benchmark(LineWordKeys DEPENDS TavrinSettingsKit Qt6::Widgets)
