wlwCompiledScript
1.2.0
x
x
0
10
0

2r∂È,l›'‰