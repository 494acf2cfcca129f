<?php
// placeholder for the setup helper script
echo "OK";
