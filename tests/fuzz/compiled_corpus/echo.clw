wlwCompiledScript
1.2.0
x
x
2
3
4
31
1
1	page.wlw

ˆÕœçÙ^‘×JÀ
G¹ü>[´è+nˆå']•,ù¶sï