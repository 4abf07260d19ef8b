tavrin_benchmark(LineField DEPENDS TavrinSettingsKit Qt6::Widgets)
