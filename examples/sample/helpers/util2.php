<?php
// placeholder for the util2 helper script
echo "OK";
