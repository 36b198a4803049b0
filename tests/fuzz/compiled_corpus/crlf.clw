wlwCompiledScript
1.2.0
x
x
2
1
1
31
1
1	page.wlw

M´è,o¢æÍ^‘İJÁ*G¹ü?[´è+n¤Èå¢°