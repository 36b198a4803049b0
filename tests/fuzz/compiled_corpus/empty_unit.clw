wlwCompiledScript
1.2.0
x
x
2
1
1
10
0

Q´è,o¢æØ^‘